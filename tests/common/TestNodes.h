#pragma once

#include <functional>

// Small nodes for graph and processor tests (header-only; include from tests that link tqfx).

#include <tqfx/Processor.h>

#include <atomic>

namespace qelo::test
{
/** Multiplies channel 0 and 1 by their own factors; counts resets and processed blocks, and
    remembers the first input sample of each channel of the last block. */
class ProbeNode : public tqfx::Processor
{
public:
    explicit ProbeNode (float leftFactor = 1.0f, float rightFactor = 1.0f)
        : tqfx::Processor (1, 1)
        , left (leftFactor)
        , right (rightFactor)
    {
    }

    void prepareToPlay (double, int) override
    {
        if (duringPrepare)
            duringPrepare();
    }

    void reset() override
    {
        ++resets;
        if (duringReset)
            duringReset();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (duringBlock)
            duringBlock();

        ++blocks;
        lastNumChannels = buffer.getNumChannels();
        if (buffer.getNumSamples() > 0)
        {
            firstLeft = buffer.getSample (0, 0);
            firstRight = buffer.getNumChannels() > 1 ? buffer.getSample (1, 0) : 0.0f;
        }
        buffer.applyGain (0, 0, buffer.getNumSamples(), left);
        if (buffer.getNumChannels() > 1)
            buffer.applyGain (1, 0, buffer.getNumSamples(), right);
    }
    using tqfx::Processor::processBlock;

    float left, right;
    std::atomic<int> resets { 0 }, blocks { 0 };
    int lastNumChannels = 0;
    float firstLeft = 0.0f, firstRight = 0.0f;

    // Called inside prepareToPlay, processBlock and reset when set: what other threads do meanwhile.
    std::function<void()> duringPrepare, duringBlock, duringReset;
};

/** A node with parameters of several kinds, for state XML tests. */
class ParameterNode : public tqfx::Processor
{
public:
    ParameterNode()
        : tqfx::Processor (1, 1)
    {
        addParameter (gain = tqfx::createGainParameter ({ "gain", 1 }, "Gain", 0.0f, 2.0f, 1.0f));
        addParameter (enabled = new juce::AudioParameterBool ({ "enabled", 1 }, "Enabled", true));
        addParameter (mode = new juce::AudioParameterChoice ({ "mode", 1 }, "Mode", juce::StringArray { "Peak", "RMS" }, 0));
        addParameter (amount = new juce::AudioParameterFloat ({ "amount", 1 }, "Amount", 0.0f, 10.0f, 5.0f));
    }

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using tqfx::Processor::processBlock;

    juce::AudioParameterFloat* gain;
    juce::AudioParameterBool* enabled;
    juce::AudioParameterChoice* mode;
    juce::AudioParameterFloat* amount;
};

/** Reports a latency set from outside. */
class LatencyNode : public tqfx::Processor
{
public:
    LatencyNode()
        : tqfx::Processor (1, 1)
    {
    }
    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using tqfx::Processor::processBlock;
};
} // namespace qelo::test
