/*
 * Builds stereo bus layouts, turns linear gains into decibel text and back, formats signed and
 * fixed-decimal numbers, and builds logarithmic or centre-skewed normalisable ranges for
 * parameters. createGainParameter ties these together. It picks a centred range when unity lies
 * strictly inside the gain limits and a logarithmic one otherwise, then attaches the decibel text
 * conversions from gainParameterAttributes.
 */
#include "Utilities.h"

#include <cmath>

namespace tqfx
{
BusesProperties makeStereoBuses (int numInputs, int numOutputs)
{
    BusesProperties buses;

    // Inputs are named from 0 ("Input 0", "Input 1", ...), and each is stereo and enabled. The
    // result is assigned back because withInput returns the extended properties rather than
    // changing buses in place.
    for (int i = 0; i < numInputs; ++i)
        buses = buses.withInput ("Input " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    for (int i = 0; i < numOutputs; ++i)
        buses = buses.withOutput ("Output " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    return buses;
}

//==============================================================================
juce::String gainToDecibelText (float gain, int)
{
    // Only an exact zero reads as minus infinity. A tiny non-zero gain is floored at -100 dB below
    // and shows as "-100.00".
    if (gain == 0.0f)
        return "-" + infinitySymbol;

    // For example, a gain of 2 is 6.0206 dB and reads "+6.02".
    return signedText2Decimals (juce::Decibels::gainToDecibels (gain, -100.0f), 0);
}

bool isMinusInfinityText (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.startsWithIgnoreCase ("-inf") || trimmed.startsWithIgnoreCase ("-" + infinitySymbol);
}

float decibelTextToGain (const juce::String& text)
{
    if (isMinusInfinityText (text))
        return 0.0f;

    const auto decibels = text.getFloatValue();
    // Multiplying by 0.05 divides by 20. For example, "-6" gives 10^-0.3, about 0.501. Anything at
    // or below the -100 dB display floor becomes silence, so text and display agree.
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

static juce::String signedText (float value, int decimals)
{
    // A magnitude below one unit of the last shown decimal becomes 0, so no stray minus sign
    // shows. For example, -0.004 with 2 decimals is shown as zero, not "-0.00".
    if (std::abs (value * std::pow (10.0f, (float) decimals)) < 1.0f)
        value = 0.0f;

    const juce::String text (value, decimals);
    return value > 0.0f ? "+" + text : text;
}

juce::String signedText2Decimals (float value, int) { return signedText (value, 2); }
juce::String signedText3Decimals (float value, int) { return signedText (value, 3); }
juce::String text2Decimals (float value, int) { return juce::String (value, 2); }
juce::String text3Decimals (float value, int) { return juce::String (value, 3); }
juce::String text4Decimals (float value, int) { return juce::String (value, 4); }

float percentTextToValue (const juce::String& text)
{
    return text.getFloatValue() / 100.0f;
}

// Geometric interpolation, start * (end / start)^proportion. For example, 20 to 20000 at 0.5 gives
// about 632. Both ends must be positive for the logarithms.
float logRangeFrom0To1 (float start, float end, float proportion)
{
    const auto logStart = std::log (start);
    return std::exp (logStart + (std::log (end) - logStart) * proportion);
}

// The inverse of logRangeFrom0To1, so the two form the range's conversion pair.
float logRangeTo0To1 (float start, float end, float value)
{
    const auto logStart = std::log (start);
    return (std::log (value) - logStart) / (std::log (end) - logStart);
}

juce::NormalisableRange<float> makeLogRange (float min, float max)
{
    return juce::NormalisableRange<float> (min, max, logRangeFrom0To1, logRangeTo0To1);
}

juce::NormalisableRange<float> makeCentredRange (float min, float centre, float max)
{
    // JUCE's skewed proportion is ((v - min) / (max - min))^skew, so this skew sends centre to
    // 0.5. For example, 0, 100, 500 gives a ratio of 0.2 and a skew of ln 0.5 / ln 0.2 ≈ 0.431,
    // and 0.2^0.431 = 0.5.
    const auto skew = std::log (0.5f) / std::log ((centre - min) / (max - min));
    return juce::NormalisableRange<float> (min, max, 0.0f, skew, false);
}

//==============================================================================
juce::AudioParameterFloatAttributes gainParameterAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("dB")
        .withStringFromValueFunction (gainToDecibelText)
        .withValueFromStringFunction (decibelTextToGain);
}

juce::AudioParameterFloat* createGainParameter (const juce::ParameterID& id, const juce::String& name,
                                                float minGain, float maxGain, float defaultGain)
{
    return createGainParameter (id, name, minGain, maxGain, defaultGain, gainParameterAttributes());
}

juce::AudioParameterFloat* createGainParameter (const juce::ParameterID& id, const juce::String& name,
                                                float minGain, float maxGain, float defaultGain,
                                                const juce::AudioParameterFloatAttributes& attributes)
{
    juce::NormalisableRange<float> range;

    // Unity must lie strictly inside the range. Otherwise the range is logarithmic, with its start
    // floored at 1e-5 because the logarithm of 0 is minus infinity.
    if (minGain < 1.0f && maxGain > 1.0f)
        range = makeCentredRange (minGain, 1.0f, maxGain);
    else
        range = makeLogRange (std::max (1.0e-5f, minGain), maxGain);

    // The parameter is created with new; the caller takes ownership, for example by passing it to
    // addParameter.
    return new juce::AudioParameterFloat (id, name, range, defaultGain, attributes);
}
} // namespace tqfx
