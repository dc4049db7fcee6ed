// Changes of block size and responses added while the engine is prepared, also while the audio
// runs on another thread. The race tests run these under ThreadSanitizer as well.
#include "ConvolutionTestHelpers.h"

#include <TestHelpers.h>
#include <tqconv/ConvolutionEngine.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tqconv;
using namespace tqconv::test;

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

        // Alone, the rebuild completes every output block still to come, the one in play too.
        if (c.workers == 0)
        {
            EXPECT_EQ (engine.getLateBlockCount(), 0);
        }
    }
}

// A response added while the engine runs hears the input from the first block the audio thread
// processes with it: the output is the convolution of all the input with the responses the engine
// had, plus that of the input from then on with the new one. Also when the new response is longer
// than the input the engine kept (its input ring grows), and across a size change soon after, whose
// rebuild starts the new response's windows where it started.
TEST (ConvolutionEngine, AnAddedResponseHearsTheInputFromWhenItIsAdded)
{
    const auto a = makeResponse (3000, 31u);

    struct Case
    {
        int addedLength, addAt, end, workers, changeAt, changeTo;
    };

    for (auto c : { Case { 2000, 4000, 9000, 1, -1, 0 },
                    Case { 300000, 280000, 330000, 2, -1, 0 },
                    Case { 5000, 6003, 16000, 2, 8005, 64 },
                    Case { 5000, 6003, 16000, 0, 7001, 1024 } })
    {
        SCOPED_TRACE (testing::Message() << c.addedLength << " samples added at " << c.addAt);
        const auto b = makeResponse (c.addedLength, 32u);
        const auto input = makeNoise (c.end, 33u);
        auto heardByB = input;
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (heardByB.getWritePointer (ch), c.addAt);

        ConvolutionEngine engine (c.workers);
        engine.addImpulseResponse (responseOf (a));
        engine.setBlockSize (256);
        juce::AudioBuffer<float> output (2, c.end);
        runEngine (engine, input, { 256, 100 }, 0, c.addAt, &output);
        EXPECT_TRUE (engine.addImpulseResponse (responseOf (b)));
        const int changeAt = c.changeAt < 0 ? c.end : c.changeAt;
        runEngine (engine, input, { 256, 100 }, c.addAt, changeAt, &output);
        if (c.changeAt >= 0)
        {
            engine.setBlockSize (c.changeTo);
            runEngine (engine, input, { 256, 100 }, changeAt, c.end, &output);
        }

        const std::vector<const juce::AudioBuffer<float>*> onlyA { &a }, onlyB { &b }, both { &a, &b };
        auto times = checkTimes (c.end - c.addAt + 300, c.addedLength, 64, 11u);
        for (auto& t : times)
            t += c.addAt - 300;

        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int t : times)
            {
                const int latency = t < changeAt ? 256 : c.changeTo;
                const double expected = directConvolution (input, onlyA, ch, t - latency) + directConvolution (heardByB, onlyB, ch, t - latency);
                worst = std::max (worst, std::abs (expected - (double) output.getSample (ch, t)));
            }
        EXPECT_LT (worst, tolerance (both, 64));
    }
}

// A size change made while the audio runs: a two-second response, 1024 to 64, the host calling in
// blocks of 64 all the while. No block goes silent and no input is lost: every host block is the
// exact convolution of all the input, delayed by 1024 until the engine switches and by 64 after.
TEST (ConvolutionEngine, KeepsPlayingWhileItChangesBlockSize)
{
    const auto h = makeResponse (96000, 81u);
    const int length = 168000, preRoll = 120000, hostBlock = 64;
    const auto input = makeNoise (length, 82u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    const double tol = tolerance (responses, hostBlock);

    ConvolutionEngine engine (2);
    engine.addImpulseResponse (responseOf (h));
    engine.setBlockSize (1024);
    juce::AudioBuffer<float> output (2, length);
    runEngine (engine, input, { 1024 }, 0, preRoll, &output);

    std::atomic<bool> changed { false };
    std::thread other ([&]
                       {
                           engine.setBlockSize (hostBlock);
                           changed = true; });

    // While the change is made (up to most of the input), then after it.
    int pos = preRoll;
    for (; pos + hostBlock <= length - 8000 && ! changed.load(); pos += hostBlock)
        runEngine (engine, input, { hostBlock }, pos, pos + hostBlock, &output);
    other.join();
    runEngine (engine, input, { hostBlock }, pos, length, &output);

    const auto matches = [&] (int latency, int t)
    {
        for (int c = 0; c < 2; ++c)
            if (std::abs (directConvolution (input, responses, c, t - latency) - output.getSample (c, t)) > tol)
                return false;
        return true;
    };

    int switchBlock = -1;
    for (int b = 0; preRoll + (b + 1) * hostBlock <= length; ++b)
    {
        const int t = preRoll + b * hostBlock + (b % 2 == 0 ? 0 : hostBlock - 1);
        const bool before = matches (1024, t), after = matches (hostBlock, t);
        ASSERT_TRUE (before || after) << "host block " << b << " of " << (length - preRoll) / hostBlock;
        if (switchBlock < 0 && after && ! before)
            switchBlock = b;
        ASSERT_TRUE (switchBlock < 0 ? before : after) << "host block " << b << ", switched at " << switchBlock;
    }
    ASSERT_GE (switchBlock, 0);

    // Every sample of the last block before the switch and of the first after it.
    for (int t = preRoll + (switchBlock - 1) * hostBlock; t < preRoll + (switchBlock + 1) * hostBlock; ++t)
        ASSERT_TRUE (matches (t < preRoll + switchBlock * hostBlock ? 1024 : hostBlock, t)) << t;
}

// The audio thread runs on far ahead of the stage a size change built before it can take it up
// (here another thread holds the engine meanwhile). Once it switches, it schedules every partition
// it ran ahead, the oldest first, a few each partition; what those still waiting add to an output
// partition due meanwhile it sums from its input history, so that no output partition costs it a
// whole tail, and the output stays exact.
TEST (ConvolutionEngine, AfterASwitchEveryPartitionTheAudioRanAheadIsScheduled)
{
    const auto h = makeResponse (20000, 94u);
    const auto input = makeNoise (940 * 64, 95u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };

    ConvolutionEngine engine (0, ConvolutionEngine::Workers::manual);
    engine.addImpulseResponse (responseOf (h));
    engine.setBlockSize (128);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    const auto play = [&] (int from, int to)
    {
        for (int pos = from; pos < to; pos += 64)
        {
            runEngine (engine, input, { 64 }, pos, pos + 64, &output);
            engine.runWorkerJobs();
        }
    };
    play (0, 24000);

    engine.setBlockSize (64);
    {
        const HeldElsewhere engineLock (engine.getLock());
        play (24000, 24000 + 40 * 64);
    }
    play (24000 + 40 * 64, input.getNumSamples());

    EXPECT_EQ (engine.getRecomputedBlockCount(), 0);
    std::vector<int> before, after;
    for (int t : checkTimes (input.getNumSamples(), 20000, 64, 13u))
        (t < 24000 + 40 * 64 ? before : after).push_back (t);
    EXPECT_LT (largestError (input, output, responses, 128, before), tolerance (responses, 64));
    EXPECT_LT (largestError (input, output, responses, 64, after), tolerance (responses, 64));
}

// While a size change is built the audio thread plays on with its own stage and makes no jobs. The
// output blocks its jobs made hold what the partitions scheduled until then add (the size change
// finishes those jobs first and hands the blocks over); the audio thread sums only what the
// partitions since add, from its input history, not whole tails. Here the size change is held up
// after the hand-over: another thread holds the output block pool.
TEST (ConvolutionEngine, WhileASizeChangeIsBuiltTheAudioThreadSumsOnlyTheNewPartitions)
{
    const auto h = makeResponse (20000, 96u);
    const auto input = makeNoise (500 * 128, 97u);
    const std::vector<const juce::AudioBuffer<float>*> responses { &h };
    const int changeAt = 200 * 128, resumeAt = changeAt + 40 * 128;

    ConvolutionEngine engine (0, ConvolutionEngine::Workers::manual);
    engine.addImpulseResponse (responseOf (h));
    engine.setBlockSize (128);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    const auto play = [&] (int from, int to)
    {
        for (int pos = from; pos < to; pos += 128)
        {
            runEngine (engine, input, { 128 }, pos, pos + 128, &output);
            engine.runWorkerJobs();
        }
    };
    play (0, changeAt);

    std::thread change;
    {
        const HeldElsewhere pool (engine.getOutputBlockPool().lock);
        change = std::thread ([&]
                              { engine.setBlockSize (64); });
        while (engine.getBlockSize() != 64)
            std::this_thread::yield();

        // 40 partitions, of a tail of 156.
        play (changeAt, resumeAt);
    }
    change.join();
    EXPECT_EQ (engine.getRecomputedBlockCount(), 0);
    play (resumeAt, input.getNumSamples());

    std::vector<int> before, after;
    for (int t : checkTimes (input.getNumSamples(), 20000, 64, 14u))
        (t < resumeAt ? before : after).push_back (t);
    EXPECT_LT (largestError (input, output, responses, 128, before), tolerance (responses, 64));
    EXPECT_LT (largestError (input, output, responses, 64, after), tolerance (responses, 64));
}

// When jobs arrive, every sleeping worker is woken, not one of them: a size change sends out a burst
// of jobs, and each worker wakes for it.
TEST (ConvolutionScheduling, EverySleepingWorkerWakesWhenJobsArrive)
{
    const auto h = makeResponse (48000, 77u);
    const auto input = makeNoise (30000, 78u);
    constexpr int numWorkers = 3;

    ConvolutionEngine engine (numWorkers);
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (h));
    engine.setBlockSize (256);
    runEngine (engine, input, { 256 });

    // No deadline: a worker that is never woken leaves the test hanging, which CTest reports.
    while (engine.getNumSleepingWorkers() < numWorkers)
        std::this_thread::yield();
    int before[numWorkers];
    for (int i = 0; i < numWorkers; ++i)
        before[i] = engine.getWorkerWakeCount (i);

    engine.setBlockSize (128);
    for (int i = 0; i < numWorkers; ++i)
        while (engine.getWorkerWakeCount (i) == before[i])
            std::this_thread::yield();
}

// Size changes and a response added while the audio runs on its own thread as fast as it can: each
// new stage takes the input history over from the ring the audio thread writes, the added response
// from a larger ring that replaces it. The added response is silent on the left, so the left output
// is the convolution with the first response alone once the last change is taken up.
TEST (ConvolutionEngine, SizeChangesAndAnAddedResponseWhileTheAudioRuns)
{
    const auto a = makeResponse (30000, 91u);
    auto b = makeResponse (100000, 92u); // a longer ring than the first response's
    b.clear (0, 0, b.getNumSamples());
    const int length = 1200000, hostBlock = 128, tail = 40 * hostBlock;
    const auto input = makeNoise (length, 93u);

    ConvolutionEngine engine (2);
    engine.addImpulseResponse (responseOf (a));
    engine.setBlockSize (512);
    juce::AudioBuffer<float> output (2, length);
    runEngine (engine, input, { hostBlock }, 0, 200000, &output);

    std::atomic<bool> done { false };
    std::thread other ([&]
                       {
                           engine.setBlockSize (256);
                           EXPECT_TRUE (engine.addImpulseResponse (responseOf (b)));
                           engine.setBlockSize (128);
                           engine.setBlockSize (1024);
                           done = true; });

    // Waits only when the input runs out before the changes are made.
    int pos = 200000, doneAt = -1;
    while (doneAt < 0 || pos < doneAt + tail)
    {
        if (doneAt < 0 && done.load())
            doneAt = pos;
        if (pos + hostBlock > length - tail && doneAt < 0)
        {
            std::this_thread::yield();
            continue;
        }
        runEngine (engine, input, { hostBlock }, pos, pos + hostBlock, &output);
        pos += hostBlock;
    }
    other.join();
    EXPECT_TRUE (qelo::test::allFiniteAndNormal (output));

    const std::vector<const juce::AudioBuffer<float>*> onlyA { &a };
    double worst = 0.0;
    for (int t = doneAt + 2 * hostBlock; t < pos; t += 7)
        worst = std::max (worst, std::abs (directConvolution (input, onlyA, 0, t - 1024) - output.getSample (0, t)));
    EXPECT_LT (worst, tolerance (onlyA, 128));
}
