// The whole rider processor's processBlock at 48 kHz, next to a bare loop doing the rider's
// per-sample arithmetic (peak follower, target gain, clamp, smoothing, gain) on the same signal.
// Reported as ns per sample frame.

#include <rider/OmbrelAudioProcessor.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void fillSpeechLike (juce::AudioBuffer<float>& buffer)
{
    // Seed 7 makes both benchmarks process the same samples; (i / 240) % 5 steps the envelope
    // every 240 samples through 0.05, 0.1, 0.15, 0.2 and 0.25, and the right channel is the left
    // at 0.9.
    juce::Random random (7);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float envelope = 0.05f + 0.2f * (float) ((i / 240) % 5) / 4.0f;
        const float x = envelope * (random.nextFloat() * 2.0f - 1.0f);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x * 0.9f);
    }
}

void setCounter (benchmark::State& state, int blockSize)
{
    // Frames per second, inverted: 1000 iterations of 128 frames in 6.4 ms give 128,000 frames,
    // shown as 50 ns per frame.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ombrelProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    OmbrelAudioProcessor processor;
    processor.initialise();
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    processor.reset();

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillSpeechLike (source);

    for (auto _ : state)
    {
        // Restores the source each iteration, so every block starts from the same input and not
        // from the previous output.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    setCounter (state, blockSize);
}

void bareRiderLoop (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillSpeechLike (source);

    const double rate = 48000.0;
    // exp(-ln 2 / n) halves the gap to the new value every n samples: 0.021665 s gives n ≈ 1040,
    // and f's 0.5 s gives n = 24000.
    const float e = (float) std::exp (-std::log (2.0) / (0.021665 * rate));
    const float f = (float) std::exp (-std::log (2.0) / (0.5 * rate));
    const float target = 0.25f, lo = 0.5f, hi = 2.0f, threshold = 0.003f;
    // level and gain carry over from one iteration to the next.
    float level = 0.0f, gain = 1.0f;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            float m = std::max (std::abs (left[i]), std::abs (right[i]));
            // The follower rises at once to a louder peak and falls back toward a quieter one by e
            // per sample.
            if (level > m)
                m = m + (level - m) * e;
            level = m;
            // Below the threshold the gain is 1; above it, m = 0.1 asks for 2.5, which is clamped
            // to hi at 2.0, and m = 0.5 gets 0.5.
            float g = m >= threshold ? target / m : 1.0f;
            g = g < lo ? lo : (g > hi ? hi : g);
            g = g + (gain - g) * f;
            gain = g;
            left[i] *= g;
            right[i] *= g;
        }
        benchmark::ClobberMemory();
    }
    setCounter (state, blockSize);
}
} // namespace

BENCHMARK (ombrelProcessBlock)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareRiderLoop)->Arg (32)->Arg (128)->Arg (512);
