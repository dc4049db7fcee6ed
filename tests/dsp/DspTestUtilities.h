#pragma once

#include "TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <complex>
#include <random>

namespace qelo::test::dsp
{
/** Sets a parameter to a plain value and notifies its listeners, as automation would. */
inline void setParameter (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs a processor over the whole buffer in blocks of at most blockSize samples. */
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize,
                             int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;

    juce::MidiBuffer midi;

    for (int pos = start; pos < start + length; pos += blockSize)
    {
        const auto n = std::min (blockSize, start + length - pos);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, n);
        processor.processBlock (block, midi);
    }
}

inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double amplitude, double frequency,
                                          double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        fillSine (buffer.getWritePointer (ch), numSamples, amplitude, frequency, sampleRate);
    return buffer;
}

inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

/** Amplitude at a frequency over a window of whole periods ending at the buffer's end. */
inline double steadyAmplitude (const float* samples, int numSamples, double frequency, double sampleRate,
                               double windowSeconds)
{
    const auto periods = std::max (1.0, std::floor (windowSeconds * frequency));
    const auto length = std::min (numSamples, (int) std::lround (periods * sampleRate / frequency));
    return probeAmplitude (samples, numSamples - length, length, frequency, sampleRate);
}

inline double toDecibels (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

/** Magnitude of b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2 at a frequency. */
inline double biquadMagnitude (const double (&b)[3], const double (&a)[3], double frequency, double sampleRate)
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return std::abs ((b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2));
}
} // namespace qelo::test::dsp
