#pragma once

#include <juce_core/juce_core.h>

/** One mode of a single-module product. */
struct ModeInfo
{
    juce::String label;      // choice text of the "mode" parameter
    juce::String presetName; // key of the background preset the mode applies; empty applies nothing
    int index = 0;           // position in the mode list
};
