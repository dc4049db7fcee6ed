#include "ConvolutionTestHelpers.h"

#include <TestHelpers.h>
#include <tqconv/ConvolutionEngine.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace tqconv;
using namespace tqconv::test;

namespace
{
double norm (const juce::AudioBuffer<float>& h)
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
double tolerance (const std::vector<const juce::AudioBuffer<float>*>& responses, int partition = 32)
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

std::unique_ptr<ImpulseResponse> responseOf (const juce::AudioBuffer<float>& h)
{
    return std::make_unique<ImpulseResponse> (h);
}
} // namespace

//==============================================================================
TEST (ConvolutionEngine, SizeIndexFromBlockSize)
{
    struct Case
    {
        int requested, partition;
    };

    // 2^16 would need a 131072-point transform, beyond the FFT cache: the size stops at 2^15.
    for (auto c : { Case { 20, 32 }, Case { 32, 32 }, Case { 33, 64 }, Case { 1000, 1024 }, Case { 1024, 1024 },
                    Case { 1000000, 32768 }, Case { 0, 32 }, Case { -7, 32 }, Case { std::numeric_limits<int>::max(), 32768 } })
    {
        EXPECT_EQ (1 << ImpulseResponse::sizeIndexForBlockSize (c.requested), c.partition) << c.requested;

        ConvolutionEngine engine (0);
        engine.setBlockSize (c.requested);
        EXPECT_EQ (engine.getBlockSize(), c.partition);
        EXPECT_EQ (engine.getLatencyInSamples(), c.partition);
    }
}

//==============================================================================
// Output against direct convolution for every partition size, responses of one sample, exactly
// one partition, one partition and a sample, and two seconds at 48 kHz, with host blocks that do
// and do not divide the partition.
class EveryPartitionSize : public testing::TestWithParam<int>
{
};

TEST_P (EveryPartitionSize, MatchesDirectConvolution)
{
    const int k = GetParam();
    const int n = 1 << k;

    for (int length : { 1, n, n + 1, 96000 })
    {
        const auto h = makeResponse (length, (unsigned) (length + k));
        auto input = makeNoise (length + 2 * n + 300, (unsigned) k);

        // For the long response a burst of noise and then silence: every output block still sums
        // tens of partitions, and the whole tail shows, at a fraction of the work.
        const int burst = 8 * n + 2000;
        if (input.getNumSamples() > burst)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::clear (input.getWritePointer (c, burst), input.getNumSamples() - burst);
        const std::vector<const juce::AudioBuffer<float>*> responses { &h };
        const auto times = checkTimes (input.getNumSamples(), length, n, (unsigned) length);

        const std::vector<std::vector<int>> hostBlockPatterns { { std::max (1, n / 4) }, { n }, { 37, 1, 250, 3 * n / 2 + 1 } };

        for (size_t pattern = 0; pattern < hostBlockPatterns.size(); ++pattern)
        {
            SCOPED_TRACE (testing::Message() << "partition " << n << " length " << length << " pattern " << pattern);
            ConvolutionEngine engine (k % 2 == 0 ? 0 : 2);
            engine.addImpulseResponse (responseOf (h));
            engine.setBlockSize (n);
            const auto output = runEngine (engine, input, hostBlockPatterns[pattern]);

            EXPECT_LT (largestError (input, output, responses, n, times), tolerance (responses, n));
            EXPECT_TRUE (qelo::test::allFiniteAndNormal (output));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, EveryPartitionSize, testing::Range (5, 16));

//==============================================================================
TEST (ConvolutionEngine, KeepsTheChannelsApart)
{
    const auto h = makeResponse (700, 3u);
    juce::AudioBuffer<float> input (2, 3000);
    input.clear();
    input.setSample (0, 10, 1.0f); // an impulse on the left only

    ConvolutionEngine engine (1);
    engine.addImpulseResponse (responseOf (h));
    engine.setBlockSize (64);
    const auto output = runEngine (engine, input, { 64 });

    for (int t = 0; t < input.getNumSamples(); ++t)
    {
        ASSERT_EQ (output.getSample (1, t), 0.0f) << t;
        const float expected = t - 64 - 10 >= 0 && t - 64 - 10 < 700 ? h.getSample (0, t - 74) : 0.0f;
        ASSERT_NEAR (output.getSample (0, t), expected, 1e-6) << t;
    }

    // And with different signals on both sides each side meets its own channel of the response.
    const auto noise = makeNoise (3000, 9u);
    ConvolutionEngine stereo (1);
    stereo.addImpulseResponse (responseOf (h));
    stereo.setBlockSize (64);
    const auto out = runEngine (stereo, noise, { 100 });
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    EXPECT_LT (largestError (noise, out, responses, 64, checkTimes (3000, 700, 64, 1u)), tolerance (responses, 64));
}

TEST (ConvolutionEngine, SumsSeveralResponsesOfDifferentLengths)
{
    // The first response is the shortest: the longer ones keep their whole tails.
    const auto a = makeResponse (100, 1u), b = makeResponse (5000, 2u), c = makeResponse (1, 3u), d = makeResponse (1500, 4u, 1);
    const std::vector<const juce::AudioBuffer<float>*> responses { &a, &b, &c, &d };
    const auto input = makeNoise (7000, 5u);

    for (int workers : { 0, 2 })
    {
        ConvolutionEngine engine (workers);
        for (auto* h : responses)
            engine.addImpulseResponse (responseOf (*h));
        engine.setBlockSize (128);
        const auto output = runEngine (engine, input, { 128, 77 });
        EXPECT_LT (largestError (input, output, responses, 128, checkTimes (7000, 5000, 128, 2u)), tolerance (responses, 128)) << workers;
    }
}

TEST (ConvolutionEngine, WorkersMeetEveryDeadlineInRealTime)
{
    // One second of audio at 48 kHz in host blocks of 256, paced like an audio device, with
    // partitions of 1024 and a one-second response: the workers finish every output block
    // before the audio thread needs it.
    constexpr double sampleRate = 48000.0;
    const int n = 1024, hostBlock = 256;
    const auto h = makeResponse (48000, 11u);
    const auto input = makeNoise (48000, 12u);

    ConvolutionEngine engine (2);
    engine.addImpulseResponse (responseOf (h));
    engine.setBlockSize (n);
    EXPECT_EQ (engine.getLatencyInSamples(), n);

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    const auto start = std::chrono::steady_clock::now();
    for (int pos = 0; pos < input.getNumSamples(); pos += hostBlock)
    {
        std::this_thread::sleep_until (start + std::chrono::microseconds ((juce::int64) (pos * 1.0e6 / sampleRate)));
        runEngine (engine, input, { hostBlock }, pos, std::min (pos + hostBlock, input.getNumSamples()), &output);
    }

    EXPECT_EQ (engine.getLateBlockCount(), 0);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    EXPECT_LT (largestError (input, output, responses, n, checkTimes (48000, 48000, n, 3u)), tolerance (responses, n));
}

TEST (ConvolutionEngine, LatencyIsOnePartition)
{
    juce::AudioBuffer<float> h (1, 1);
    h.setSample (0, 0, 1.0f);
    juce::AudioBuffer<float> input (2, 2000);
    input.clear();
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);

    for (int size : { 32, 256, 1024 })
    {
        ConvolutionEngine engine (0);
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (size);
        const auto output = runEngine (engine, input, { 1 });
        for (int t = 0; t < 2000; ++t)
            ASSERT_NEAR (output.getSample (0, t), t == size ? 1.0f : 0.0f, 1e-6) << size << " " << t;
    }
}

//==============================================================================
// A change of block size re-partitions and rebuilds the output to come from the input history: the
// output is the whole convolution, delayed by the old size before the change and by the new size
// from the first sample after it, with no gap.
TEST (ConvolutionEngine, RepartitioningKeepsTheOutputWhole)
{
    const auto h = makeResponse (6000, 21u);
    const auto input = makeNoise (20000, 22u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };

    struct Case
    {
        int before, after, changeAt, workers;
    };

    for (auto c : { Case { 256, 1024, 5003, 0 }, Case { 1024, 64, 7777, 2 }, Case { 512, 512, 6100, 2 }, Case { 128, 2048, 4096, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.before << " -> " << c.after << " at " << c.changeAt);
        ConvolutionEngine engine (c.workers);
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (c.before);

        juce::AudioBuffer<float> output (2, input.getNumSamples());
        runEngine (engine, input, { 100, 33 }, 0, c.changeAt, &output);

        // Deferred, on another thread, as a host would hand it over.
        std::thread other (engine.makeSetBlockSizeCall (c.after));
        other.join();
        EXPECT_EQ (engine.getBlockSize(), c.after);

        runEngine (engine, input, { 100, 33 }, c.changeAt, input.getNumSamples(), &output);

        std::vector<int> before, after;
        for (int t : checkTimes (input.getNumSamples(), 6000, 64, 4u))
            (t < c.changeAt ? before : after).push_back (t);
        for (int t = c.changeAt; t < c.changeAt + 40; ++t)
            after.push_back (t);

        EXPECT_LT (largestError (input, output, responses, c.before, before), tolerance (responses, std::min (c.before, c.after)));
        EXPECT_LT (largestError (input, output, responses, c.after, after), tolerance (responses, std::min (c.before, c.after)));
    }
}

TEST (ConvolutionEngine, AddingAResponseWhilePreparedRebuildsItsOutput)
{
    const auto a = makeResponse (3000, 31u), b = makeResponse (2000, 32u);
    const auto input = makeNoise (9000, 33u);

    ConvolutionEngine engine (1);
    engine.addImpulseResponse (responseOf (a));
    engine.setBlockSize (256);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    runEngine (engine, input, { 256 }, 0, 4000, &output);
    engine.addImpulseResponse (responseOf (b));
    runEngine (engine, input, { 256 }, 4000, 9000, &output);

    std::vector<int> after;
    for (int t = 4000; t < 9000; ++t)
        after.push_back (t);
    const std::vector<const juce::AudioBuffer<float>*> both { &a, &b };
    EXPECT_LT (largestError (input, output, both, 256, after), tolerance (both, 256));
}

TEST (ConvolutionEngine, StopsWithWorkInFlight)
{
    // Blocks fed far faster than real time leave jobs queued and running; the engine goes anyway,
    // joining its threads (the sanitizer build checks that nothing is left behind).
    const auto h = makeResponse (96000, 41u);
    const auto input = makeNoise (20000, 42u);

    for (int round = 0; round < 3; ++round)
    {
        ConvolutionEngine engine (3);
        engine.addImpulseResponse (responseOf (h));
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (64);
        runEngine (engine, input, { 64 }, 0, 2000 + round * 3000);
    }
}

//==============================================================================
TEST (ConvolutionEngine, DefinedResultsForBadInput)
{
    const auto input = makeNoise (4000, 51u);

    // Empty responses give silence, on their own and next to a real one.
    {
        juce::AudioBuffer<float> empty (2, 0), noChannels (0, 100);
        ConvolutionEngine engine (1);
        engine.addImpulseResponse (responseOf (empty));
        engine.addImpulseResponse (responseOf (noChannels));
        engine.setBlockSize (64);
        const auto output = runEngine (engine, input, { 64 });
        EXPECT_EQ (qelo::test::peak (output), 0.0f);

        const auto h = makeResponse (300, 52u);
        engine.addImpulseResponse (responseOf (h));
        const auto withReal = runEngine (engine, input, { 64 });
        EXPECT_GT (qelo::test::peak (withReal), 0.0f);
        EXPECT_TRUE (qelo::test::allFiniteAndNormal (withReal));
    }

    // Non-finite samples in a response count as zero.
    {
        auto h = makeResponse (500, 53u);
        auto cleaned = h;
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
        for (int i = 0; i < 3; ++i)
        {
            h.setSample (i % 2, 10 + 100 * i, bad[i]);
            cleaned.setSample (i % 2, 10 + 100 * i, 0.0f);
        }
        ConvolutionEngine engine (0);
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (64);
        const auto output = runEngine (engine, input, { 50 });
        const std::vector<const juce::AudioBuffer<float>*> responses { &cleaned };
        EXPECT_TRUE (qelo::test::allFiniteAndNormal (output));
        EXPECT_LT (largestError (input, output, responses, 64, checkTimes (4000, 500, 64, 5u)), tolerance (responses, 64));
    }

    // Non-finite input samples count as zero and leave nothing behind.
    {
        const auto h = makeResponse (500, 54u);
        auto dirty = input, cleaned = input;
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
        for (int i = 0; i < 30; ++i)
        {
            dirty.setSample (i % 2, 1000 + 7 * i, bad[i % 3]);
            cleaned.setSample (i % 2, 1000 + 7 * i, 0.0f);
        }
        ConvolutionEngine engine (1);
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (128);
        const auto output = runEngine (engine, dirty, { 128, 5 });
        const std::vector<const juce::AudioBuffer<float>*> responses { &h };
        EXPECT_TRUE (qelo::test::allFiniteAndNormal (output));
        EXPECT_LT (largestError (cleaned, output, responses, 128, checkTimes (4000, 500, 128, 6u)), tolerance (responses, 128));
    }

    // Not prepared yet, or with nothing to convolve: silence, and no crash on empty calls.
    {
        ConvolutionEngine engine (1);
        auto output = input;
        runEngine (engine, input, { 64 }, 0, 4000, &output);
        EXPECT_EQ (qelo::test::peak (output), 0.0f);

        engine.setBlockSize (-3);
        EXPECT_EQ (engine.getBlockSize(), 32);
        runEngine (engine, input, { 64 }, 0, 4000, &output);
        EXPECT_EQ (qelo::test::peak (output), 0.0f);
        engine.process (nullptr, nullptr, 0);
    }
}

TEST (ConvolutionEngine, ProcessDoesNotAllocateOncePrepared)
{
    const auto h = makeResponse (20000, 61u);
    const auto input = makeNoise (20000, 62u);

    for (int workers : { 0, 2 })
    {
        ConvolutionEngine engine (workers);
        engine.addImpulseResponse (responseOf (h));
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (256);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        runEngine (engine, input, { 256 }, 0, 2048, &output); // every pool in use once
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // let the workers take up that burst

        // With workers, blocks come at the pace of a 48 kHz device, as the pools are sized for that.
        int allocations = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int pos = 2048; pos + 200 <= input.getNumSamples(); pos += 200)
        {
            if (workers > 0)
                std::this_thread::sleep_until (start + std::chrono::microseconds ((pos - 2048) * 1000000LL / 48000));

            const float* in[2] = { input.getReadPointer (0, pos), input.getReadPointer (1, pos) };
            float* out[2] = { output.getWritePointer (0, pos), output.getWritePointer (1, pos) };
            qelo::test::AllocationCounter counter;
            engine.process (in, out, 200);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0) << workers << " workers";
    }
}
