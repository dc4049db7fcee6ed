#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

namespace tqconv::bench
{
/** Speech-like stereo input: phrases of voiced syllables (a glottal pulse train at 90 to 220 Hz
    through two formant resonators, with a rising and falling syllable envelope), each phrase at
    its own level from -30 to -6 dBFS, pauses between phrases, all over a noise bed at -70 dBFS.
    The right channel is the left one a little later and quieter, with its own bed. */
inline juce::AudioBuffer<float> makeSpeechLike (int numSamples, double sampleRate, unsigned seed = 1)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    constexpr double twoPi = 6.283185307179586;

    // Two-pole resonator; each syllable is scaled to its level afterwards.
    struct Resonator
    {
        double a1 = 0.0, a2 = 0.0, gain = 1.0, y1 = 0.0, y2 = 0.0;

        void set (double frequency, double bandwidth, double rate)
        {
            const double r = std::exp (-3.141592653589793 * bandwidth / rate);
            a1 = 2.0 * r * std::cos (twoPi * frequency / rate);
            a2 = -r * r;
            gain = 1.0 - r;
        }

        double process (double x)
        {
            const double y = gain * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    auto* left = buffer.getWritePointer (0);
    int pos = (int) (0.1 * sampleRate);

    while (pos < numSamples)
    {
        const float level = std::pow (10.0f, (-30.0f + 24.0f * uniform (rng)) / 20.0f);
        const int syllables = 3 + (int) (uniform (rng) * 6.0f);

        for (int s = 0; s < syllables && pos < numSamples; ++s)
        {
            const int length = (int) ((0.08 + 0.17 * uniform (rng)) * sampleRate);
            const double pitch = 90.0 + 130.0 * uniform (rng);
            Resonator first, second;
            first.set (300.0 + 600.0 * uniform (rng), 90.0, sampleRate);
            second.set (900.0 + 1600.0 * uniform (rng), 120.0, sampleRate);
            double phase = 0.0;
            double peakOut = 1e-9;
            const int start = pos;

            for (int i = 0; i < length && pos < numSamples; ++i, ++pos)
            {
                phase += pitch * (1.0 + 0.05 * std::sin (twoPi * i / length)) / sampleRate;
                const double pulse = phase >= 1.0 ? 1.0 : 0.0;
                phase -= std::floor (phase);
                const double breath = 0.02 * (uniform (rng) - 0.5);
                const double voiced = second.process (first.process (pulse + breath) * 8.0);
                const double envelope = std::sin (3.141592653589793 * i / length);
                left[pos] = (float) (voiced * envelope);
                peakOut = std::max (peakOut, std::abs (voiced * envelope));
            }

            juce::FloatVectorOperations::multiply (left + start, (float) (level / peakOut), pos - start);
            pos += (int) (0.02 * sampleRate * uniform (rng)); // a short gap between syllables
        }

        pos += (int) ((0.2 + 0.6 * uniform (rng)) * sampleRate); // the pause between phrases
    }

    auto* right = buffer.getWritePointer (1);
    const int delay = (int) (0.0004 * sampleRate);
    std::normal_distribution<float> bed (0.0f, std::pow (10.0f, -70.0f / 20.0f));

    for (int i = numSamples - 1; i >= 0; --i)
        right[i] = (i >= delay ? 0.8f * left[i - delay] : 0.0f) + bed (rng);

    for (int i = 0; i < numSamples; ++i)
        left[i] += bed (rng);

    return buffer;
}
} // namespace tqconv::bench
