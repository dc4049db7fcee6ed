#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

/** A stereo signal shaped like speech, for benchmarks: phrases of voiced syllables (a gliding
    fundamental with its harmonics, shaped by a few formant peaks) and noisy consonants, at levels
    from -36 to -6 dBFS, separated by pauses, all over a noise bed at -66 dBFS. Never digital
    silence, never a steady tone. The right channel is the left one at -1 dB plus its own part of
    the bed. Deterministic: the same rate and length give the same samples. */
inline juce::AudioBuffer<float> makeSpeechLikeSignal (double sampleRate, double seconds = 8.0)
{
    const auto length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> signal (2, length);
    signal.clear();

    std::mt19937 rng (20240613);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    std::normal_distribution<float> gaussian (0.0f, 1.0f);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const float phraseLevelsDb[] = { -6.0f, -20.0f, -12.0f, -30.0f, -9.0f, -36.0f, -16.0f, -24.0f };

    auto* left = signal.getWritePointer (0);
    int position = (int) (0.1 * sampleRate);

    for (int phrase = 0; position < length; ++phrase)
    {
        const auto phraseGain = std::pow (10.0f, phraseLevelsDb[phrase % 8] / 20.0f);
        const auto phraseEnd = std::min (length, position + (int) ((0.8 + 1.6 * uniform (rng)) * sampleRate));
        auto f0 = 90.0 + 140.0 * uniform (rng);

        while (position < phraseEnd)
        {
            const auto syllable = std::min (phraseEnd - position, (int) ((0.09 + 0.2 * uniform (rng)) * sampleRate));
            const auto consonant = uniform (rng) < 0.4f;
            const auto glide = 1.0 + 0.3 * (uniform (rng) - 0.5);
            const auto formant1 = 300.0 + 600.0 * uniform (rng), formant2 = 900.0 + 1800.0 * uniform (rng);
            const auto syllableGain = phraseGain * (0.5f + 0.5f * uniform (rng));
            double phase = 0.0;

            for (int i = 0; i < syllable; ++i)
            {
                const auto t = (double) i / syllable;
                const auto envelope = (float) std::sin (juce::MathConstants<double>::pi * std::min (1.0, t * 1.3));
                const auto f = f0 * (1.0 + (glide - 1.0) * t);
                phase += twoPi * f / sampleRate;

                // Harmonics up to 4 kHz, weighted by two formant peaks and a gentle roll-off.
                double voiced = 0.0;
                for (int k = 1; k * f < 4000.0; ++k)
                {
                    const auto hz = k * f;
                    const auto d1 = (hz - formant1) / 150.0, d2 = (hz - formant2) / 250.0;
                    const auto weight = 1.0 / (1.0 + d1 * d1) + 0.5 / (1.0 + d2 * d2);
                    voiced += (0.15 + weight) / k * std::sin (k * phase);
                }

                auto x = (float) voiced * 0.5f;
                if (consonant && t < 0.3)
                    x += 0.4f * gaussian (rng) * (float) (1.0 - t / 0.3);

                left[position + i] = syllableGain * envelope * x;
            }

            position += syllable;
            f0 *= glide;
        }

        position += (int) ((0.15 + 0.6 * uniform (rng)) * sampleRate); // pause
    }

    // The right channel, and the bed under both.
    auto* right = signal.getWritePointer (1);
    const auto bed = std::pow (10.0f, -66.0f / 20.0f);

    for (int i = 0; i < length; ++i)
    {
        right[i] = left[i] * 0.891f + bed * gaussian (rng);
        left[i] += bed * gaussian (rng);
    }

    return signal;
}

/** The signal above for a rate, made once per process. */
inline const juce::AudioBuffer<float>& speechLikeSignal (double sampleRate)
{
    static std::map<double, juce::AudioBuffer<float>> signals;
    auto found = signals.find (sampleRate);

    if (found == signals.end())
        found = signals.emplace (sampleRate, makeSpeechLikeSignal (sampleRate)).first;

    return found->second;
}

/** Hands out consecutive blocks of a long speech-like signal, wrapping at its end, so that every
    benchmark iteration processes a fresh block. */
class SpeechLikeBlocks
{
public:
    SpeechLikeBlocks (double sampleRate, int blockSize)
        : source (speechLikeSignal (sampleRate))
        , block (2, blockSize)
    {
    }

    /** The next block, copied into a buffer the caller may process in place. */
    juce::AudioBuffer<float>& next()
    {
        const auto n = block.getNumSamples();

        if (position + n > source.getNumSamples())
            position = 0;

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, position, n);

        position += n;
        return block;
    }

    const juce::AudioBuffer<float>& getSource() const noexcept { return source; }

private:
    const juce::AudioBuffer<float>& source;
    juce::AudioBuffer<float> block;
    int position = 0;
};
