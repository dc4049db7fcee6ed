#include "ConvolutionTestHelpers.h"

#include <TestHelpers.h>
#include <tqconv/ConvolutionEngine.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace tqconv;
using namespace tqconv::test;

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

            // Alone, the audio thread runs every job in time: the output blocks make the output,
            // not the late-block path.
            if (k % 2 == 0)
            {
                EXPECT_EQ (engine.getLateBlockCount(), 0);
            }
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
        if (workers == 0)
        {
            EXPECT_EQ (engine.getLateBlockCount(), 0);
        }
    }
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
// The scheduling, on a clock the test drives: the audio clock is the process calls, and the workers
// (manual mode) run only when the test gives them a turn. The audio thread adds each new job's
// contributions to the next output partitions itself, up to about 2048 samples ahead (15 partitions
// of 128): the job is due 16 partitions after it is made. Jobs a worker has not taken by then the
// audio thread runs itself, up to the block it needs; the output is the exact convolution in every
// case.
namespace
{
struct ManualEngine
{
    ManualEngine (const juce::AudioBuffer<float>& h, int n)
        : engine (0, ConvolutionEngine::Workers::manual)
        , partition (n)
    {
        engine.addImpulseResponse (std::make_unique<ImpulseResponse> (h));
        engine.setBlockSize (n);
    }

    // One partition of input, then the workers' turn when given.
    void partitionThen (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, bool workersTurn)
    {
        runEngine (engine, input, { partition }, position, position + partition, &output);
        position += partition;
        if (workersTurn)
            jobsRun += engine.runWorkerJobs();
    }

    ConvolutionEngine engine;
    const int partition;
    int position = 0, jobsRun = 0;
};
} // namespace

TEST (ConvolutionScheduling, JobsAreDueSixteenPartitionsOfOneTwentyEightAfterTheyAreMade)
{
    const int n = 128;
    const auto h = makeResponse (20000, 71u);
    const auto input = makeNoise (24064, 72u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    const int partitions = input.getNumSamples() / n;

    struct Case
    {
        int turnEvery; // partitions between the workers' turns; 0: never
    };

    for (auto c : { Case { 1 }, Case { 16 }, Case { 17 }, Case { 0 } })
    {
        SCOPED_TRACE (testing::Message() << "a turn every " << c.turnEvery << " partitions");
        ManualEngine m (h, n);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();

        for (int p = 0; p < partitions; ++p)
            m.partitionThen (input, output, c.turnEvery > 0 && (p + 1) % c.turnEvery == 0);

        // Output partition r needs the job of partition r - 16: in time when the workers had a turn
        // after one of the partitions r - 16 to r - 1.
        int late = 0;
        for (int r = 16; r < partitions; ++r)
        {
            bool turn = false;
            for (int q = r - 16; q < r; ++q)
                turn = turn || (c.turnEvery > 0 && (q + 1) % c.turnEvery == 0);
            late += turn ? 0 : 1;
        }
        EXPECT_EQ (late > 0, c.turnEvery == 0 || c.turnEvery > 16);
        EXPECT_EQ (m.jobsRun > 0, c.turnEvery > 0);
        if (c.turnEvery > 0)
        {
            EXPECT_EQ (m.engine.getLateBlockCount(), late);
            EXPECT_EQ (m.engine.getRecomputedBlockCount(), 0); // nobody held what was missing
        }
        else
        {
            // Without workers the jobs run out and the audio thread finishes them itself.
            EXPECT_GT (m.engine.getLateBlockCount(), 0);
        }
        EXPECT_LT (largestError (input, output, responses, n, checkTimes (input.getNumSamples(), 20000, n, 7u)), tolerance (responses, n));
    }
}

// Out of jobs, the audio thread finishes one itself: the one due first among those it could not
// queue (a worker held the queue), not the first in its list. Here the job made first found a block
// locked while the audio thread ran its first steps, and stopped there; from the time that block is
// due the audio thread runs it up to each block due and puts it back, at the end of its list, while
// it is still due first. (Partitions of 64: the audio thread's share of each job takes it 31
// partitions ahead.)
TEST (ConvolutionScheduling, OutOfJobsTheAudioThreadFinishesTheJobDueFirst)
{
    const int n = 64;
    const auto h = makeResponse (4000, 79u);
    const auto input = makeNoise (200 * n, 80u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    ManualEngine m (h, n);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.clear();

    for (int p = 0; p < 100; ++p)
        m.partitionThen (input, output, true);

    const juce::int64 first = m.position; // the partition of the job due first
    {
        const HeldElsewhere queue (m.engine.getJobLock());

        ConvolutionEngine::OutputBlockRef stop;
        for (auto* block : m.engine.getOutputBlockPool().blocks)
            if (block->getReferenceCount() > 0 && block->active && block->key == first + 16 * n)
                stop = block;
        ASSERT_TRUE (stop);

        {
            const HeldElsewhere block (stop->lock);
            m.partitionThen (input, output, false);
        }
        stop.reset();

        // The audio thread has 20 jobs: it runs out before the queue is free again.
        for (int p = 0; p < 24; ++p)
            m.partitionThen (input, output, false);
    }

    // The queue free again, every job the audio thread kept goes there: the one due first is not
    // among them, it was finished and made again for a new partition.
    m.partitionThen (input, output, false);
    juce::Array<ConvolutionEngine::Job*> taken;
    while (auto* job = m.engine.takeJob())
        taken.add (job);
    EXPECT_FALSE (taken.isEmpty());
    for (auto* job : taken)
    {
        EXPECT_NE (job->getPartitionStart(), first);
        while (job->runStep())
        {
        }
        m.engine.finishJob (job);
    }

    while (m.position + n <= input.getNumSamples())
        m.partitionThen (input, output, true);
    EXPECT_LT (largestError (input, output, responses, n, checkTimes (input.getNumSamples(), 4000, n, 12u)), tolerance (responses, n));
}

// Which workers the audio thread wakes after it queued jobs, by the earliest queued deadline (its
// output block is needed from deadline + 2N on): none while it is far and the batch small, one as it
// comes near or the batch fills, every worker with work to do when it is close.
TEST (ConvolutionScheduling, WorkersAreWokenAsTheEarliestJobComesDue)
{
    constexpr int n = 128, workers = 2, slack = ConvolutionEngine::wakeSlack, batch = ConvolutionEngine::wakeBatch;
    const juce::int64 now = 1000 * n;

    struct Case
    {
        juce::int64 samplesUntilNeeded;
        int queued, running, expected;
    };

    for (auto c : { Case { 16 * n, 1, 0, 0 },
                    Case { slack + 1, batch - 1, 0, 0 },
                    Case { slack + 1, batch, 0, 1 },
                    Case { slack, 1, 0, 1 },
                    Case { slack / 2 + 1, 3, 1, 1 },
                    Case { slack / 2, 1, 0, 1 },
                    Case { slack / 2, 1, 1, 2 },
                    Case { slack / 2, 5, 0, 2 },
                    Case { -n, 9, 0, 2 },
                    Case { 0, 0, 2, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.samplesUntilNeeded << " samples, " << c.queued << " queued, " << c.running << " running");
        const auto deadline = now + c.samplesUntilNeeded - 2 * n;
        EXPECT_EQ (ConvolutionEngine::workersToWake (deadline, now, n, c.queued, c.running, workers), c.expected);
    }
}

// A worker stalls on a job (its thread preempted, say) past the job's deadline: the audio thread
// does not wait for it, nor sum the late output partitions itself from its input history: it takes
// over the job's entries as they come due, one each partition, and the worker goes on with the rest
// when it wakes.
TEST (ConvolutionScheduling, AStalledWorkersJobIsTakenOverAsItComesDue)
{
    const int n = 128;
    const auto h = makeResponse (20000, 73u);
    const auto input = makeNoise (30720, 74u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    const int partitions = input.getNumSamples() / n;

    ManualEngine m (h, n);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.clear();

    for (int p = 0; p < 20; ++p)
        m.partitionThen (input, output, true);

    m.partitionThen (input, output, false);
    auto* stalled = m.engine.takeJob();
    ASSERT_NE (stalled, nullptr);
    EXPECT_EQ (m.engine.takeJob(), nullptr);
    const int firstEntry = stalled->nextEntry.load();

    // The job is due 16 partitions after it was made; from then on, each output partition it
    // reaches is late while the worker holds it, and costs the audio thread that one entry.
    for (int p = 0; p < 20; ++p)
        m.partitionThen (input, output, true);
    EXPECT_EQ (m.engine.getLateBlockCount(), 5);
    EXPECT_EQ (m.engine.getRecomputedBlockCount(), 0);
    EXPECT_EQ (stalled->nextEntry.load(), firstEntry + 5);

    // The worker wakes up and finishes; the engine takes the job back.
    while (stalled->runStep())
    {
    }
    m.engine.finishJob (stalled);

    for (int p = 41; p < partitions; ++p)
        m.partitionThen (input, output, true);
    EXPECT_EQ (m.engine.getLateBlockCount(), 5);
    EXPECT_EQ (m.engine.getRecomputedBlockCount(), 0);
    EXPECT_LT (largestError (input, output, responses, n, checkTimes (input.getNumSamples(), 20000, n, 8u)), tolerance (responses, n));
}

// The audio thread only tries the engine's locks: while another thread holds the job queue's lock,
// the output block due next, or the engine itself (a size change in progress), it plays on without
// waiting, and the output stays exact.
TEST (ConvolutionScheduling, TheAudioThreadDoesNotWaitForLocksOthersHold)
{
    const int n = 64;
    const auto h = makeResponse (6000, 75u);
    const auto input = makeNoise (24000, 76u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    const int partitions = input.getNumSamples() / n;

    enum class Held
    {
        jobQueue,
        outputBlockDueNext,
        engine
    };

    for (auto held : { Held::jobQueue, Held::outputBlockDueNext, Held::engine })
    {
        SCOPED_TRACE ((int) held);
        ManualEngine m (h, n);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();

        for (int p = 0; p < 150; ++p)
            m.partitionThen (input, output, true);

        juce::CriticalSection* toHold = &m.engine.getJobLock();
        ConvolutionEngine::OutputBlockRef blockHeld; // as a worker's job holds it
        if (held == Held::engine)
            toHold = &m.engine.getLock();
        if (held == Held::outputBlockDueNext)
        {
            // The block keyed at the next output partition: rendered when the next input partition
            // is complete.
            const juce::int64 next = m.position;
            for (auto* block : m.engine.getOutputBlockPool().blocks)
                if (block->getReferenceCount() > 0 && block->active && block->key == next)
                    blockHeld = block;
            ASSERT_TRUE (blockHeld);
            toHold = &blockHeld->lock;
        }

        // A thread of its own holds the lock until the test lets it go.
        std::atomic<bool> holding { false }, release { false };
        std::thread other ([&]
                           {
                               const juce::ScopedLock sl (*toHold);
                               holding = true;
                               while (! release.load())
                                   std::this_thread::yield(); });
        while (! holding.load())
            std::this_thread::yield();

        const int busyBefore = m.engine.getBusyLockCount();
        for (int p = 0; p < 40; ++p)
            m.partitionThen (input, output, held != Held::jobQueue);
        release = true;
        other.join();
        blockHeld.reset();

        if (held != Held::engine)
        {
            EXPECT_GT (m.engine.getBusyLockCount(), busyBefore);
        }
        if (held == Held::outputBlockDueNext)
        {
            EXPECT_EQ (m.engine.getRecomputedBlockCount(), 1);
        }

        for (int p = 190; p < partitions; ++p)
            m.partitionThen (input, output, true);
        EXPECT_LT (largestError (input, output, responses, n, checkTimes (input.getNumSamples(), 6000, n, 9u)), tolerance (responses, n));
    }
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

// The input history a response needs is sized in int positions: a response too long for it is
// refused, prepared engine or not, and the engine goes on with what it had. The response's length
// stands in for that many samples (a real one would take 8 GB).
TEST (ConvolutionEngine, RefusesAResponseTooLongForItsInputHistory)
{
    const auto h = makeResponse (300, 55u);
    const auto input = makeNoise (3000, 56u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };

    struct Case
    {
        int length;
        bool prepared, accepted;
    };

    for (auto c : { Case { ConvolutionEngine::maxResponseLength + 1, false, false },
                    Case { ConvolutionEngine::maxResponseLength + 1, true, false },
                    Case { std::numeric_limits<int>::max(), true, false },
                    Case { ConvolutionEngine::maxResponseLength, false, true } })
    {
        SCOPED_TRACE (testing::Message() << c.length << (c.prepared ? " prepared" : ""));
        ConvolutionEngine engine (1);
        engine.addImpulseResponse (responseOf (h));
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        if (c.prepared)
        {
            engine.setBlockSize (64);
            runEngine (engine, input, { 64 }, 0, 1000, &output);
        }

        auto huge = responseOf (makeResponse (100, 57u));
        huge->length = c.length;
        EXPECT_EQ (engine.addImpulseResponse (std::move (huge)), c.accepted);
        ASSERT_EQ (engine.getNumImpulseResponses(), c.accepted ? 2 : 1);

        if (c.prepared)
        {
            runEngine (engine, input, { 64 }, 1000, 3000, &output);
            EXPECT_LT (largestError (input, output, responses, 64, checkTimes (3000, 300, 64, 10u)), tolerance (responses, 64));
        }
    }
}

TEST (ConvolutionEngine, ProcessDoesNotAllocateOncePrepared)
{
    const auto h = makeResponse (20000, 61u);
    const auto input = makeNoise (20000, 62u);

    // Paced like a 48 kHz device, and as fast as the calls come (workers then fall behind).
    struct Case
    {
        int workers;
        bool paced;
    };

    for (auto c : { Case { 0, false }, Case { 2, true }, Case { 2, false } })
    {
        const int workers = c.workers;
        ConvolutionEngine engine (workers);
        engine.addImpulseResponse (responseOf (h));
        engine.addImpulseResponse (responseOf (h));
        engine.setBlockSize (256);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        runEngine (engine, input, { 256 }, 0, 2048, &output);         // every pool in use once
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // let the workers take up that burst

        // With workers, blocks come at the pace of a 48 kHz device, as the pools are sized for that.
        int allocations = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int pos = 2048; pos + 200 <= input.getNumSamples(); pos += 200)
        {
            if (c.paced)
                std::this_thread::sleep_until (start + std::chrono::microseconds ((pos - 2048) * 1000000LL / 48000));

            const float* in[2] = { input.getReadPointer (0, pos), input.getReadPointer (1, pos) };
            float* out[2] = { output.getWritePointer (0, pos), output.getWritePointer (1, pos) };
            qelo::test::AllocationCounter counter;
            engine.process (in, out, 200);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0) << workers << " workers" << (c.paced ? ", paced" : "");
    }
}
