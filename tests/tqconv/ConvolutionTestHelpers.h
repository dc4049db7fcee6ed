#pragma once

#include <tqconv/ConvolutionEngine.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace tqconv::test
{
/** Decaying noise, a different sequence per channel. */
inline juce::AudioBuffer<float> makeResponse (int length, unsigned seed, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const float decay = length > 1 ? std::pow (0.05f, 1.0f / (float) length) : 1.0f;

    for (int c = 0; c < channels; ++c)
    {
        float gain = 1.0f;
        for (int i = 0; i < length; ++i, gain *= decay)
            buffer.setSample (c, i, dist (rng) * gain);
    }
    return buffer;
}

inline juce::AudioBuffer<float> makeNoise (int length, unsigned seed)
{
    juce::AudioBuffer<float> buffer (2, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, dist (rng));
    return buffer;
}

/** Feeds the input through the engine in host blocks taken in turn from the list. */
inline juce::AudioBuffer<float> runEngine (ConvolutionEngine& engine, const juce::AudioBuffer<float>& input,
                                           const std::vector<int>& hostBlocks, int start = 0, int end = -1,
                                           juce::AudioBuffer<float>* output = nullptr)
{
    juce::AudioBuffer<float> local;
    if (output == nullptr)
    {
        local.setSize (2, input.getNumSamples());
        local.clear();
        output = &local;
    }
    if (end < 0)
        end = input.getNumSamples();

    size_t next = 0;
    for (int pos = start; pos < end;)
    {
        const int n = std::min (hostBlocks[next++ % hostBlocks.size()], end - pos);
        const float* in[2] = { input.getReadPointer (0, pos), input.getReadPointer (1, pos) };
        float* out[2] = { output->getWritePointer (0, pos), output->getWritePointer (1, pos) };
        engine.process (in, out, n);
        pos += n;
    }
    return local;
}

/** Direct convolution at one output time, summed over responses; samples before 0 are silence. */
inline double directConvolution (const juce::AudioBuffer<float>& input, const std::vector<const juce::AudioBuffer<float>*>& responses,
                                 int channel, juce::int64 t)
{
    double sum = 0.0;
    if (t < 0)
        return sum;
    const auto* x = input.getReadPointer (channel);
    for (const auto* h : responses)
    {
        if (h->getNumChannels() == 0)
            continue;
        const auto* taps = h->getReadPointer (std::min (channel, h->getNumChannels() - 1));
        const int last = (int) std::min<juce::int64> (h->getNumSamples() - 1, t);
        for (int j = 0; j <= last; ++j)
            sum += (double) taps[j] * x[t - j];
    }
    return sum;
}

/** Output times worth checking: all when the reference is cheap, otherwise an even spread plus the
    samples around partition edges. */
inline std::vector<int> checkTimes (int length, int longestResponse, int partition, unsigned seed)
{
    std::vector<int> times;
    if ((double) length * longestResponse <= 2.0e7)
    {
        for (int t = 0; t < length; ++t)
            times.push_back (t);
        return times;
    }
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (0, length - 1);
    for (int i = 0; i < 600; ++i)
        times.push_back (dist (rng));
    for (int edge = partition; edge < length && times.size() < 1200; edge += std::max (partition, length / 100))
        for (int d : { -1, 0, 1 })
            if (edge + d < length)
                times.push_back (edge + d);
    times.push_back (length - 1);
    return times;
}

/** Largest difference between the engine's output and the delayed direct convolution. */
inline double largestError (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            const std::vector<const juce::AudioBuffer<float>*>& responses, int latency,
                            const std::vector<int>& times)
{
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int t : times)
        {
            const double expected = directConvolution (input, responses, c, (juce::int64) t - latency);
            worst = std::max (worst, std::abs (expected - (double) output.getSample (c, t)));
        }
    return worst;
}

inline double norm (const juce::AudioBuffer<float>& h)
{
    double sum = 0.0;
    for (int c = 0; c < h.getNumChannels(); ++c)
        for (int i = 0; i < h.getNumSamples(); ++i)
            sum += (double) h.getSample (c, i) * h.getSample (c, i);
    return std::sqrt (sum / std::max (1, h.getNumChannels()));
}

// Float FFT convolution: the error grows with the output level, with the square root of the number
// of partitions summed and with the transform's depth. A wrong partition or a wrong delay gives
// errors near the level itself.
inline double tolerance (const std::vector<const juce::AudioBuffer<float>*>& responses, int partition = 32)
{
    double level = 0.0;
    int longest = 1;
    for (auto* h : responses)
    {
        level += norm (*h);
        longest = std::max (longest, h->getNumSamples());
    }
    return 1.5e-7 * level * std::sqrt (1.0 + longest / partition) * std::log2 (4.0 * partition) + 1e-6;
}

inline std::unique_ptr<ImpulseResponse> responseOf (const juce::AudioBuffer<float>& h)
{
    return std::make_unique<ImpulseResponse> (h);
}
// Another thread holds a lock until this goes.
struct HeldElsewhere
{
    explicit HeldElsewhere (juce::CriticalSection& lock)
        : thread ([this, &lock]
                  {
                      const juce::ScopedLock sl (lock);
                      holding = true;
                      while (! release.load())
                          std::this_thread::yield(); })
    {
        while (! holding.load())
            std::this_thread::yield();
    }

    ~HeldElsewhere()
    {
        release = true;
        thread.join();
    }

    std::atomic<bool> holding { false }, release { false };
    std::thread thread;
};
} // namespace tqconv::test
