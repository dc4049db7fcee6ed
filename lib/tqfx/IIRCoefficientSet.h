#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace tqfx
{
/** One filter setting: a cascade of IIR sections, each with its own filter per channel.
    Known to the filter node's users as IIRFilter::CoefficientSet. */
class IIRCoefficientSet
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    /** One section; both channel filters share its coefficients. */
    struct Stage
    {
        explicit Stage (Coefficients::Ptr c);

        Coefficients::Ptr coefficients;
        juce::dsp::IIR::Filter<float> filters[2];
    };

    /** One stage per coefficient object, in processing order. */
    explicit IIRCoefficientSet (const juce::ReferenceCountedArray<Coefficients>& coefficients);

    /** Takes the rate for the magnitude response and zeroes every filter's state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Zeroes every filter's state. */
    void reset();

    /** Zeroes the state of one channel's filters. */
    void resetChannel (int channel);

    /** magnitudes := the product of every stage's magnitude at each frequency (1.0 with no stage). */
    void getMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) const;

    /** Filters numChannels (at most 2) channels of numSamples samples from input into output;
        input and output may be the same. With no stage the input is copied. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    double sampleRate = 0.0;
    std::vector<Stage> stages;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IIRCoefficientSet)
};
} // namespace tqfx
