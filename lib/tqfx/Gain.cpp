/*
 * Multiplies the audio by the "gain" parameter, ramping each change over 10 ms. The listener and
 * reset only store atomics; processBlock takes them at the start of a block, so the smoother is
 * otherwise touched only by processBlock and prepareToPlay. The ramp runs sample by sample, and
 * once it settles the rest of the block takes one constant gain.
 */
#include "Gain.h"

namespace tqfx
{
Gain::Gain (float minGain, float maxGain, float defaultGain)
    : Processor (1, 1)
{
    addParameter (gain = createGainParameter ({ "gain", 1 }, "Gain", minGain, maxGain, defaultGain));
    gain->addListener (this);
    requestedGain.store (gain->get());
    smoothedGain.setCurrentAndTargetValue (gain->get());
}

Gain::~Gain()
{
    gain->removeListener (this);
}

void Gain::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // A ramp length of 10 ms, for example 441 samples at 44.1 kHz.
    smoothedGain.reset (sampleRate, 0.01);
    // Preparing already jumps to the current value, so a waiting reset is dropped.
    resetPending.store (false);
    smoothedGain.setCurrentAndTargetValue (gain->get());
}

void Gain::reset()
{
    // The next block jumps to this value instead of ramping to it.
    gainAtReset.store (gain->get());
    resetPending.store (true, std::memory_order_release);
}

void Gain::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex == gain->getParameterIndex())
        requestedGain.store (gain->get());
}

void Gain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The relaxed load skips the exchange when no reset is waiting.
    if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false, std::memory_order_acquire))
        smoothedGain.setCurrentAndTargetValue (gainAtReset.load());

    // The value it already ramps to starts no new ramp.
    smoothedGain.setTargetValue (requestedGain.load());

    const int numSamples = buffer.getNumSamples();
    const int numRampChannels = std::min (2, buffer.getNumChannels());

    int i = 0;
    for (; i < numSamples && smoothedGain.isSmoothing(); ++i)
    {
        const auto g = smoothedGain.getNextValue();
        for (int ch = 0; ch < numRampChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }

    // After the ramp the remaining samples take the settled value.
    if (i < numSamples)
        buffer.applyGain (i, numSamples - i, smoothedGain.getNextValue());
}
} // namespace tqfx
