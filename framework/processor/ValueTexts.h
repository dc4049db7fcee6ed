#pragma once

#include <tqfx/Utilities.h>

#include <juce_events/juce_events.h>

#include <functional>

/** At most three characters of a number: 6.02 gives 6.0, 12.5 gives 12, 9.96 gives 9.9. */
juce::String formatShortNumber (float value);

/** Short decibel text of a linear gain without unit: 1 gives 0.0, 2 gives +6.0, 0 gives -inf. */
juce::String gainValueToText (float gain, int maximumStringLength);

/** The value in percent as an unsigned integer text: 0.37 gives 37. */
juce::String percentValueToText (float value, int maximumStringLength);

/** The value in percent as a signed integer text: 0.5 gives +50, 0.004 gives 0. */
juce::String signedPercentValueToText (float value, int maximumStringLength);

namespace tqfx
{
/** A gain parameter with the gain attributes but its own value-to-text function. */
juce::AudioParameterFloat* createGainParameter (const juce::ParameterID& id, const juce::String& name,
                                                float minGain, float maxGain, float defaultGain,
                                                std::function<juce::String (float, int)> valueToText);
} // namespace tqfx

/** True when the number typed text starts with, as the parameters' text parsers read it, is not
    finite ("nan", "inf", "-inf", "1e999"); false for "-3 dB", and for "abc" and "", which read
    as 0. */
bool startsWithNonFiniteNumber (const juce::String& text);

/** Runs the function now when called on the message thread, else posts it there. */
void runOnMessageThread (std::function<void()> function);
