#include "ConvolutionTestHelpers.h"

#include <tqconv/ConvolutionEngine.h>
#include <tqconv/ImpulseResponse.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tqconv;
using namespace tqconv::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Bin b of the 2N-point DFT of the N samples from offset on (zeros past the end), in double.
std::complex<double> partitionBin (const juce::AudioBuffer<float>& h, int channel, int offset, int n, int bin)
{
    std::complex<double> sum;
    for (int j = 0; j < n && offset + j < h.getNumSamples(); ++j)
        sum += (double) h.getSample (channel, offset + j) * std::polar (1.0, -2.0 * pi * (double) ((j * bin) % (2 * n)) / (2 * n));
    return sum;
}

// Bin b of a spectrum in the kit's internal order.
std::complex<double> internalBin (const float* s, int points, int b)
{
    const int h = points / 2;
    if (b == 0)
        return { s[0], 0.0 };
    if (b == h)
        return { s[h], 0.0 };
    return { s[b], s[h + b] };
}
} // namespace

//==============================================================================
TEST (ImpulseResponse, PartitionsIntoHeadAndTail)
{
    const auto source = makeResponse (100, 1u);
    ImpulseResponse response (source);
    EXPECT_EQ (response.length, 100);
    EXPECT_EQ (response.maxSizeIndex, 7);

    response.prepareBlocks (5);
    ASSERT_NE (response.headBlock, nullptr);
    EXPECT_EQ (response.headBlock->sizeIndex, 5);
    ASSERT_EQ (response.blockSets.size(), 1);
    auto* tail = response.getTailSet();
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->partitionSize, 32);
    ASSERT_EQ (tail->blocks.size(), 3); // offsets 32, 64, 96

    // Each block is the 64-point transform of its 32 samples and 32 zeros (the last one has 4).
    const ImpulseResponse::Block* blocks[] = { response.headBlock.get(), tail->blocks[0], tail->blocks[1], tail->blocks[2] };
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 2; ++c)
            for (int bin : { 0, 1, 7, 31, 32 })
            {
                const auto expected = partitionBin (source, c, 32 * p, 32, bin);
                const auto actual = internalBin (blocks[p]->spectra[c].data, 64, bin);
                EXPECT_NEAR (actual.real(), expected.real(), 1e-5) << p << " " << c << " " << bin;
                EXPECT_NEAR (actual.imag(), expected.imag(), 1e-5) << p << " " << c << " " << bin;
            }
}

TEST (ImpulseResponse, NoTailFromTheMaximumSizeIndexOn)
{
    ImpulseResponse response (makeResponse (100, 2u)); // maxSizeIndex 7

    response.prepareBlocks (6);
    ASSERT_NE (response.getTailSet(), nullptr);
    EXPECT_EQ (response.getTailSet()->blocks.size(), 1);

    for (int k : { 7, 8 })
    {
        response.prepareBlocks (k);
        EXPECT_EQ (response.blockSets.size(), 1);
        EXPECT_EQ (response.getTailSet(), nullptr);
        EXPECT_EQ (response.headBlock->sizeIndex, k);
    }
}

TEST (ImpulseResponse, PrepareForSizeRebuildsOnlyOnANewSizeIndex)
{
    ImpulseResponse response (makeResponse (3000, 3u));
    response.prepareForSize (1000);
    auto* head = response.headBlock.get();
    EXPECT_EQ (head->sizeIndex, 10);

    response.prepareForSize (600); // also 1024
    EXPECT_EQ (response.headBlock.get(), head);

    response.prepareForSize (1025);
    EXPECT_EQ (response.headBlock->sizeIndex, 11);
    EXPECT_EQ (response.getTailSet()->blocks.size(), 1);
}

TEST (ImpulseResponse, MonoServesBothChannelsAndBadSamplesAreZero)
{
    juce::AudioBuffer<float> mono (1, 4);
    mono.setSample (0, 0, 0.5f);
    mono.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    mono.setSample (0, 2, std::numeric_limits<float>::infinity());
    mono.setSample (0, 3, -0.25f);
    ImpulseResponse response (mono);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (response.audio.getSample (c, 0), 0.5f);
        EXPECT_EQ (response.audio.getSample (c, 1), 0.0f);
        EXPECT_EQ (response.audio.getSample (c, 2), 0.0f);
        EXPECT_EQ (response.audio.getSample (c, 3), -0.25f);
    }
}

//==============================================================================
using Engine = ConvolutionEngine;

TEST (OutputBlockPool, HandsOutClearedBlocksAndReusesThemOnceFree)
{
    Engine::OutputBlockPool pool;
    ImpulseResponse response (makeResponse (100, 4u));
    Engine::OutputBlock* first = nullptr;

    {
        auto a = pool.acquire (128, &response, 0);
        auto b = pool.acquire (128, &response, 7);
        ASSERT_TRUE (a && b);
        EXPECT_NE (a.get(), b.get());
        EXPECT_TRUE (a->active);
        EXPECT_EQ (a->fftSize, 128);
        EXPECT_EQ (a->impulseResponse, &response);
        EXPECT_EQ (b->tag, 7);
        EXPECT_EQ (a->getReferenceCount(), 1);
        first = a.get();

        auto again = a; // a counted reference
        EXPECT_EQ (first->getReferenceCount(), 2);
        juce::FloatVectorOperations::fill (first->accumulators[1].data, 3.0f, 128);
        first->active = false;

        // Every block in use: the audio thread gets none, anyone else a new one.
        EXPECT_FALSE (pool.acquire (128, &response, 0, false));
        EXPECT_EQ (pool.blocks.size(), 2);
    }

    // All references gone: the first block comes back, active and cleared, larger if need be.
    EXPECT_EQ (first->getReferenceCount(), 0);
    auto reused = pool.acquire (256, &response, 0);
    EXPECT_EQ (reused.get(), first);
    EXPECT_TRUE (reused->active);
    EXPECT_GE (reused->accumulators[1].size, 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (reused->accumulators[1].data[i], 0.0f) << i;
    EXPECT_EQ (pool.blocks.size(), 2);
}

//==============================================================================
// A job's steps on one output block, against the overlap-save sum computed in double: three tail
// partitions of a 32-sample partition size, from three input windows.
class JobSteps : public testing::Test
{
protected:
    static constexpr int k = 5, n = 32;

    JobSteps()
        : source (makeResponse (4 * n, 21u))
        , response (source)
        , input (makeNoise (8 * n, 22u))
    {
        response.prepareBlocks (k);
    }

    // The job of the input partition starting at start, with one entry: tail partition index i.
    std::unique_ptr<Engine::Job> makeJob (const juce::AudioBuffer<float>& signal, int start, Engine::OutputBlockRef block, int i)
    {
        auto job = std::make_unique<Engine::Job> (k, 4);
        for (int c = 0; c < 2; ++c)
        {
            job->previous[c] = signal.getReadPointer (c, start - n);
            job->current[c] = signal.getReadPointer (c, start);
        }
        job->entries.add ({ std::move (block), i });
        return job;
    }

    // Output sample key + j of tail partitions 1 to 3 (response samples n to 4n - 1).
    double expected (const juce::AudioBuffer<float>& signal, int c, int key, int j) const
    {
        double sum = 0.0;
        for (int m = n; m < 4 * n; ++m)
            sum += (double) source.getSample (c, m) * signal.getSample (c, key + j - m);
        return sum;
    }

    juce::AudioBuffer<float> source;
    ImpulseResponse response;
    juce::AudioBuffer<float> input;
    Engine::OutputBlockPool pool;
};

TEST_F (JobSteps, TheLastContributionCompletesTheBlock)
{
    // Output block keyed 5N gets tail partition i + 1 from the input partition starting at
    // 5N - (i + 1) N.
    const int key = 5 * n;
    auto block = pool.acquire (2 * n, &response, 0);
    block->key = key;
    block->pendingCount = 3;

    std::unique_ptr<Engine::Job> jobs[3];
    for (int i = 0; i < 3; ++i)
        jobs[i] = makeJob (input, key - (i + 1) * n, block, i);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (jobs[i]->runStep()); // one entry: none left
        EXPECT_EQ (jobs[i]->nextEntry.load(), 1);
        EXPECT_EQ (block->pendingCount.load(), 2 - i);
    }

    // Now the time-domain result: the second half of the scaled inverse transform.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (block->accumulators[c].data[n + j], expected (input, c, key, j), 2e-5) << c << " " << j;
}

TEST_F (JobSteps, SilentWindowsStillCountDownAndInactiveBlocksAreSkipped)
{
    juce::AudioBuffer<float> silence (2, 8 * n);
    silence.clear();

    auto block = pool.acquire (2 * n, &response, 0);
    block->key = 5 * n;
    block->pendingCount = 3;
    for (int i = 0; i < 3; ++i)
        makeJob (silence, block->key - (i + 1) * n, block, i)->runStep();
    EXPECT_EQ (block->pendingCount.load(), 0);
    for (int i = 0; i < 2 * n; ++i)
        ASSERT_EQ (block->accumulators[0].data[i], 0.0f);

    // A block that is no longer active: the job only advances.
    auto dropped = pool.acquire (2 * n, &response, 0);
    dropped->pendingCount = 3;
    dropped->active = false;
    auto job = makeJob (input, 4 * n, dropped, 0);
    EXPECT_FALSE (job->runStep());
    EXPECT_EQ (job->nextEntry.load(), 1);
    EXPECT_EQ (dropped->pendingCount.load(), 3);
}

TEST_F (JobSteps, TheQueueRunsFromTheLatestDeadlineToTheEarliest)
{
    // Deadline: the key of the next entry's block minus 2N. Jobs whose deadlines are equal keep the
    // order they came in, the later one after.
    Engine::OutputBlockRef blocks[4];
    for (int b = 0; b < 4; ++b)
    {
        blocks[b] = pool.acquire (2 * n, &response, 0);
        blocks[b]->key = (b + 2) * n;
    }

    auto early = makeJob (input, n, blocks[0], 0);
    auto late = makeJob (input, n, blocks[3], 0);
    auto middle = makeJob (input, n, blocks[1], 0);
    auto middleToo = makeJob (input, 2 * n, blocks[1], 0);
    auto advanced = makeJob (input, n, blocks[0], 0);
    advanced->entries.add ({ blocks[2], 1 });
    advanced->nextEntry = 1; // at its second entry now

    EXPECT_EQ (early->getDeadline(), 2 * n - 2 * n);
    EXPECT_EQ (advanced->getDeadline(), 4 * n - 2 * n);
    EXPECT_EQ (Engine::Job::compare (early.get(), late.get()), 1);
    EXPECT_EQ (Engine::Job::compare (late.get(), early.get()), -1);
    EXPECT_EQ (Engine::Job::compare (middle.get(), middleToo.get()), 0);

    struct Order
    {
        static int compareElements (const Engine::Job* a, const Engine::Job* b) { return Engine::Job::compare (a, b); }
    } order;
    juce::Array<Engine::Job*> queue;
    for (auto* job : { early.get(), middle.get(), late.get(), advanced.get(), middleToo.get() })
        queue.addSorted (order, job);

    const juce::Array<Engine::Job*> expectedOrder { late.get(), advanced.get(), middle.get(), middleToo.get(), early.get() };
    EXPECT_EQ (queue, expectedOrder);

    // A job past its last entry goes to the very front.
    early->nextEntry = 1;
    EXPECT_EQ (Engine::Job::compare (early.get(), late.get()), -1);
}

//==============================================================================
// The engine's scheduling, single-threaded (manual workers: jobs wait in the queue).
TEST (ConvolutionEngineSteps, OneOutputBlockPerResponseAndKey)
{
    ConvolutionEngine engine (0, ConvolutionEngine::Workers::manual);
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (makeResponse (100, 31u)));
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (makeResponse (32, 32u))); // no tail
    engine.setBlockSize (32);
    auto* withTail = engine.getImpulseResponse (0);
    auto* withoutTail = engine.getImpulseResponse (1);

    const juce::ScopedLock sl (engine.getLock());
    const int before = engine.getNumActiveOutputBlocks();
    auto a = engine.getOutputBlock (withTail, 1024);
    auto b = engine.getOutputBlock (withTail, 1024);
    ASSERT_TRUE (a);
    EXPECT_EQ (a.get(), b.get());
    EXPECT_EQ (a->pendingCount.load(), 3);
    EXPECT_EQ (a->key, 1024);
    EXPECT_EQ (a->fftSize, 64);
    EXPECT_EQ (engine.getNumActiveOutputBlocks(), before + 1);

    EXPECT_NE (engine.getOutputBlock (withTail, 1056).get(), a.get());
    EXPECT_FALSE (engine.getOutputBlock (withoutTail, 1024));
}

// The input partition that starts at time T contributes tail partition i + 1 of each response to
// the output block keyed T + (i + 1) N, up to each response's own number of tail partitions (the
// first response added is not the longest here).
TEST (ConvolutionEngineSteps, JobsOfEachInputPartition)
{
    constexpr int n = 32;
    ConvolutionEngine engine (0, ConvolutionEngine::Workers::manual);
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (makeResponse (2 * n + 5, 33u))); // 2 tail partitions
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (makeResponse (4 * n, 34u)));     // 3
    engine.setBlockSize (n);
    auto* shorter = engine.getImpulseResponse (0);
    auto* longer = engine.getImpulseResponse (1);

    const auto input = makeNoise (3 * n, 35u);

    // Each job as soon as its partition is complete (the next one would find it late and run it).
    for (juce::int64 t : { 0, n })
    {
        runEngine (engine, input, { 40 }, (int) t, (int) t + n);
        ASSERT_EQ (engine.getNumQueuedJobs(), 1);
        auto* job = engine.takeJob();
        ASSERT_NE (job, nullptr);
        EXPECT_TRUE (job->inputReady);
        EXPECT_EQ (job->getPartitionStart(), t);
        ASSERT_EQ (job->entries.size(), 5);

        struct Expected
        {
            ImpulseResponse* response;
            int partitionIndex;
        };
        const Expected expected[] = { { shorter, 0 }, { longer, 0 }, { shorter, 1 }, { longer, 1 }, { longer, 2 } };
        for (int e = 0; e < 5; ++e)
        {
            const auto& entry = job->entries.getReference (e);
            EXPECT_EQ (entry.block->impulseResponse, expected[e].response) << e;
            EXPECT_EQ (entry.partitionIndex, expected[e].partitionIndex) << e;
            EXPECT_EQ (entry.block->key, t + (expected[e].partitionIndex + 1) * n) << e;
        }

        while (job->runStep())
        {
        }
        engine.finishJob (job);
    }
    EXPECT_EQ (engine.takeJob(), nullptr);
}
