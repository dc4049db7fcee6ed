#include "IIRCoefficientSet.h"

#include <cmath>

namespace tqfx
{
IIRCoefficientSet::Stage::Stage (Coefficients::Ptr c)
    : coefficients (c),
      filters { juce::dsp::IIR::Filter<float> (c), juce::dsp::IIR::Filter<float> (c) }
{
}

IIRCoefficientSet::IIRCoefficientSet (const juce::ReferenceCountedArray<Coefficients>& coefficients)
{
    stages.reserve ((size_t) coefficients.size());

    for (auto* c : coefficients)
        stages.emplace_back (c);
}

void IIRCoefficientSet::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void IIRCoefficientSet::reset()
{
    for (auto& stage : stages)
        for (auto& filter : stage.filters)
            filter.reset();
}

void IIRCoefficientSet::resetChannel (int channel)
{
    for (auto& stage : stages)
        stage.filters[channel].reset();
}

void IIRCoefficientSet::getMagnitudeResponse (const juce::Array<double>& frequencies,
                                              juce::Array<double>& magnitudes) const
{
    const auto numFrequencies = frequencies.size();
    magnitudes.resize (numFrequencies);
    magnitudes.fill (1.0);

    juce::HeapBlock<double> stageMagnitudes ((size_t) numFrequencies);

    for (auto& stage : stages)
    {
        stage.coefficients->getMagnitudeForFrequencyArray (frequencies.begin(), stageMagnitudes.get(),
                                                           (size_t) numFrequencies, sampleRate);

        for (int i = 0; i < numFrequencies; ++i)
            magnitudes.getReference (i) *= stageMagnitudes[i];
    }
}

void IIRCoefficientSet::process (const float* const* input, float* const* output,
                                 int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);

    if (numSamples <= 0)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (stages.empty())
        {
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::copy (output[ch], input[ch], numSamples);

            continue;
        }

        juce::dsp::AudioBlock<const float> in (&input[ch], 1, (size_t) numSamples);
        juce::dsp::AudioBlock<float> out (&output[ch], 1, (size_t) numSamples);

        if (input[ch] == output[ch])
            stages.front().filters[ch].process (juce::dsp::ProcessContextReplacing<float> (out));
        else
            stages.front().filters[ch].process (juce::dsp::ProcessContextNonReplacing<float> (in, out));

        for (size_t s = 1; s < stages.size(); ++s)
            stages[s].filters[ch].process (juce::dsp::ProcessContextReplacing<float> (out));

        // A non-finite last output means the state may hold an infinity, which JUCE's end-of-block
        // snapping keeps; start that channel afresh so the next finite block comes out clean.
        if (! std::isfinite (output[ch][numSamples - 1]))
            resetChannel (ch);
    }
}
} // namespace tqfx
