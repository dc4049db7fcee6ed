#pragma once

#include "Processor.h"

#include <atomic>

namespace tqfx
{
/** Multiplies the signal by the linear gain of its "gain" parameter, ramping every change over 10 ms.
    The parameter may change, and a reset come, on any thread: the listener and reset only record
    the new target or the reset, which the audio thread takes at the start of its next block. */
class Gain : public Processor,
             public juce::AudioProcessorParameter::Listener
{
public:
    Gain (float minGain, float maxGain, float defaultGain);
    ~Gain() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat* gain = nullptr;

private:
    double sampleRate = 44100.0;
    juce::SmoothedValue<float> smoothedGain;
    std::atomic<float> requestedGain;
    std::atomic<float> gainAtReset { 1.0f }; // what a reset starts from; a change after it still ramps
    std::atomic<bool> resetPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gain)
};
} // namespace tqfx
