#pragma once

#include <juce_core/juce_core.h>

/** Shows a preset error to the user: an asynchronous alert titled "Error" with the text and one
    "OK" button. Message thread only. */
void showPresetErrorAlert (const juce::String& message);
