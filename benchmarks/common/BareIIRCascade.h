#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Bare JUCE IIR filters, one chain per channel of a stereo buffer: the reference our filter
    nodes are measured against. */
struct BareIIRCascade
{
    using CoefficientList = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>;

    BareIIRCascade() = default;
    explicit BareIIRCascade (const CoefficientList& sections) { add (sections); }

    /** Appends the sections to both chains. */
    void add (const CoefficientList& sections)
    {
        for (auto& chain : chains)
            for (auto* c : sections)
                chain.emplace_back (c);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            juce::dsp::AudioBlock<float> block (&data, 1, (size_t) buffer.getNumSamples());
            for (auto& filter : chains[ch])
                filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    std::vector<juce::dsp::IIR::Filter<float>> chains[2];
};
