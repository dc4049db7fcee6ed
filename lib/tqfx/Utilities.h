#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tqfx
{
/** The infinity sign; a silent gain reads "-" followed by it. */
static const juce::String infinitySymbol = juce::String::fromUTF8 ("\xe2\x88\x9e");

namespace detail
{
// Makes the processor's protected bus-properties type usable by free functions.
struct AudioProcessorTypes : juce::AudioProcessor
{
    using juce::AudioProcessor::BusesProperties;
};
} // namespace detail

using BusesProperties = detail::AudioProcessorTypes::BusesProperties;

/** Stereo input buses "Input 0".. then stereo output buses "Output 0".., all enabled. */
BusesProperties makeStereoBuses (int numInputs, int numOutputs);

//==============================================================================
juce::String gainToDecibelText (float gain, int maximumStringLength);
/** Decibels to a linear gain; "-inf" and "-" with the infinity sign (any case, white space
    around) are silence, as is -100 dB and below; a text without a number is 0 dB. */
float decibelTextToGain (const juce::String& text);
/** Whether the text, trimmed, starts with "-inf" (any case) or "-" and the infinity sign. */
bool isMinusInfinityText (const juce::String& text);

juce::String signedText2Decimals (float value, int maximumStringLength);
juce::String signedText3Decimals (float value, int maximumStringLength);
juce::String text2Decimals (float value, int maximumStringLength);
juce::String text3Decimals (float value, int maximumStringLength);
juce::String text4Decimals (float value, int maximumStringLength);

/** The text's leading number divided by 100 ("50" and "50%" both give 0.5). */
float percentTextToValue (const juce::String& text);

float logRangeFrom0To1 (float start, float end, float proportion);
float logRangeTo0To1 (float start, float end, float value);

juce::NormalisableRange<float> makeLogRange (float min, float max);
/** A range whose skew puts centre at proportion 0.5. */
juce::NormalisableRange<float> makeCentredRange (float min, float centre, float max);

//==============================================================================
juce::AudioParameterFloatAttributes gainParameterAttributes();

/** A linear-gain parameter shown in decibels; unity sits mid-range when the range spans it,
    otherwise the range is logarithmic (a minimum of 0 becomes 1e-5). */
juce::AudioParameterFloat* createGainParameter (const juce::ParameterID& id, const juce::String& name,
                                                float minGain, float maxGain, float defaultGain);

juce::AudioParameterFloat* createGainParameter (const juce::ParameterID& id, const juce::String& name,
                                                float minGain, float maxGain, float defaultGain,
                                                const juce::AudioParameterFloatAttributes& attributes);
} // namespace tqfx
