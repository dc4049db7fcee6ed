/*
 * Turns parameter values into the short texts the editor shows (decibels from a linear gain,
 * unsigned or signed percents), tells whether typed text starts with a non-finite number, builds a
 * gain parameter with its own text function, and routes work onto the message thread.
 */
#include "ValueTexts.h"

#include <cmath>

juce::String formatShortNumber (float value)
{
    // Formats the magnitude with two decimals, then keeps three characters: 12.5 gives "12.50",
    // cut to "12.", then "12"; 6.02 gives "6.0".
    auto text = juce::String (std::abs (value), 2);

    if (text.contains (".") && text.length() > 3)
        text = text.substring (0, 3);

    if (text.endsWith ("."))
        text = text.dropLastCharacters (1);

    return value < 0.0f ? "-" + text : text;
}

juce::String gainValueToText (float gain, int)
{
    if (gain == 0.0f)
        return "-" + tqfx::infinitySymbol;

    // Gains at or below 0.00001, and negative gains, all read as -100 dB.
    auto decibels = gain > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;

    // Snaps values within 0.01 dB of zero to exactly 0, so -0.004 shows "0.0" rather than "-0.0".
    if (std::abs (decibels * 100.0f) < 1.0f)
        decibels = 0.0f;

    const auto text = formatShortNumber (decibels);
    return decibels > 0.0f ? "+" + text : text;
}

juce::String percentValueToText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f));
}

juce::String signedPercentValueToText (float value, int)
{
    auto x = value * 100.0f;

    // Below one percent reads as 0, so 0.004 gives "0" rather than "+0", which rounding 0.4 would
    // otherwise give.
    if (std::abs (x) < 1.0f)
        x = 0.0f;

    const auto text = juce::String (juce::roundToInt (x));
    return x > 0.0f ? "+" + text : text;
}

bool startsWithNonFiniteNumber (const juce::String& text)
{
    return ! std::isfinite (text.getDoubleValue());
}

namespace tqfx
{
juce::AudioParameterFloat* createGainParameter (const juce::ParameterID& id, const juce::String& name,
                                                float minGain, float maxGain, float defaultGain,
                                                std::function<juce::String (float, int)> valueToText)
{
    return createGainParameter (id, name, minGain, maxGain, defaultGain,
                                gainParameterAttributes().withStringFromValueFunction (std::move (valueToText)));
}
} // namespace tqfx

void runOnMessageThread (std::function<void()> function)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager != nullptr && manager->isThisTheMessageThread())
        function();
    else
        juce::MessageManager::callAsync (std::move (function));
}
