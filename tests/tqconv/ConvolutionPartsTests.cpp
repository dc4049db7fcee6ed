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
TEST (OutputBlockPool, ReusesFreedBlocksCleared)
{
    ConvolutionEngine::OutputBlockPool pool;
    ImpulseResponse response (makeResponse (10, 4u));

    ConvolutionEngine::OutputBlock* first = nullptr;
    {
        auto block = pool.acquire (128, &response, 0);
        first = block.get();
        EXPECT_EQ (block->getReferenceCount(), 1);
        EXPECT_TRUE (block->active);
        EXPECT_EQ (block->fftSize, 128);
        EXPECT_EQ (block->impulseResponse, &response);
        for (auto& a : block->accumulators)
            for (int i = 0; i < 128; ++i)
                a.data[i] = 3.0f;

        auto other = pool.acquire (128, &response, 0); // the first is taken
        EXPECT_NE (other.get(), first);
    }
    EXPECT_EQ (first->getReferenceCount(), 0);
    EXPECT_EQ (pool.blocks.size(), 2);

    auto again = pool.acquire (256, &response, 7);
    auto another = pool.acquire (256, &response, 7);
    EXPECT_TRUE (again.get() == first || another.get() == first);
    EXPECT_EQ (pool.blocks.size(), 2);
    auto* reused = again.get() == first ? again.get() : another.get();
    EXPECT_EQ (reused->tag, 7);
    for (auto& a : reused->accumulators)
    {
        ASSERT_GE (a.size, 256u);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (a.data[i], 0.0f);
    }
}

TEST (ConvolutionEngine, OneOutputBlockPerResponseAndKey)
{
    ConvolutionEngine engine (0);
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (makeResponse (100, 5u)));
    engine.setBlockSize (32);
    auto* response = engine.getImpulseResponse (0);

    const juce::ScopedLock sl (engine.getLock());
    auto a = engine.getOutputBlock (response, 100000);
    auto b = engine.getOutputBlock (response, 100000);
    EXPECT_EQ (a.get(), b.get());
    EXPECT_EQ (a->pendingCount.load(), 3);
    EXPECT_EQ (a->key, 100000);
    EXPECT_NE (engine.getOutputBlock (response, 100032).get(), a.get());
}

//==============================================================================
// A job's steps against a hand-made window: the block completes with the last contribution and
// then holds the time-domain result scaled by 1 / 2N.
TEST (ConvolutionJob, CompletesABlockWithTheLastContribution)
{
    constexpr int n = 32;
    const auto source = makeResponse (4 * n, 6u); // head + 3 tail partitions
    ImpulseResponse response (source);
    response.prepareBlocks (5);

    const auto window = makeNoise (2 * n, 7u);
    ConvolutionEngine::OutputBlockPool pool;
    auto block = pool.acquire (2 * n, &response, 0);
    block->pendingCount = 3;

    ConvolutionEngine::Job job;
    job.reset (5, 3);
    for (int c = 0; c < 2; ++c)
    {
        job.previous[c] = window.getReadPointer (c);
        job.current[c] = window.getReadPointer (c, n);
    }
    for (int i = 0; i < 3; ++i)
        job.entries.add ({ block, i });

    EXPECT_TRUE (job.runStep());
    EXPECT_TRUE (job.inputReady);
    EXPECT_EQ (block->pendingCount.load(), 2);
    EXPECT_TRUE (job.runStep());
    EXPECT_EQ (block->pendingCount.load(), 1);
    EXPECT_FALSE (job.runStep());
    EXPECT_EQ (block->pendingCount.load(), 0);

    // The second half is the linear convolution of the window with tail partitions 1 to 3.
    for (int c = 0; c < 2; ++c)
        for (int t = n; t < 2 * n; ++t)
        {
            double expected = 0.0;
            for (int p = 1; p <= 3; ++p)
                for (int j = 0; j < n; ++j)
                    expected += (double) source.getSample (c, p * n + j) * window.getSample (c, t - j);
            EXPECT_NEAR (block->accumulators[c].data[t], expected, 1e-5) << c << " " << t;
        }
}

TEST (ConvolutionJob, SilentWindowStillCountsDownAndInactiveBlocksAreSkipped)
{
    ImpulseResponse response (makeResponse (100, 8u));
    response.prepareBlocks (5);
    ConvolutionEngine::OutputBlockPool pool;
    auto live = pool.acquire (64, &response, 0);
    auto dropped = pool.acquire (64, &response, 0);
    live->pendingCount = 1;
    dropped->pendingCount = 1;
    dropped->active = false;

    std::vector<float> zeros (32, 0.0f);
    ConvolutionEngine::Job job;
    job.reset (5, 2);
    for (int c = 0; c < 2; ++c)
        job.previous[c] = job.current[c] = zeros.data();
    job.entries.add ({ dropped, 0 });
    job.entries.add ({ live, 1 });

    while (job.runStep())
    {
    }

    EXPECT_EQ (dropped->pendingCount.load(), 1);
    EXPECT_EQ (live->pendingCount.load(), 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (live->accumulators[0].data[i], 0.0f);
}

TEST (ConvolutionJob, QueueRunsFromLatestToEarliestDeadline)
{
    ImpulseResponse response (makeResponse (100, 9u));
    response.prepareBlocks (5);
    ConvolutionEngine::OutputBlockPool pool;

    struct Case
    {
        juce::int64 key;
        int id;
    };
    const Case cases[] = { { 320, 0 }, { 64, 1 }, { 640, 2 }, { 320, 3 }, { 96, 4 } };

    juce::OwnedArray<ConvolutionEngine::Job> jobs;
    juce::Array<ConvolutionEngine::Job*> queue;
    struct Order
    {
        static int compareElements (const ConvolutionEngine::Job* a, const ConvolutionEngine::Job* b) { return ConvolutionEngine::Job::compare (a, b); }
    } order;

    for (auto c : cases)
    {
        auto* job = jobs.add (new ConvolutionEngine::Job());
        job->reset (5, 1);
        auto block = pool.acquire (64, &response, 0);
        block->key = c.key;
        job->entries.add ({ block, 0 });
        EXPECT_EQ (job->getDeadline(), c.key - 64);
        queue.addSorted (order, job);
    }

    // Latest first; of the two with key 320 the later arrival goes after the earlier one.
    const int expectedOrder[] = { 2, 0, 3, 4, 1 };
    ASSERT_EQ (queue.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (queue[i], jobs[expectedOrder[i]]) << i;

    EXPECT_EQ (ConvolutionEngine::Job::compare (jobs[0], jobs[1]), -1);
    EXPECT_EQ (ConvolutionEngine::Job::compare (jobs[1], jobs[0]), 1);
    EXPECT_EQ (ConvolutionEngine::Job::compare (jobs[0], jobs[3]), 0);

    // A finished job's deadline lies far ahead.
    jobs[1]->nextEntry = 1;
    EXPECT_GT (jobs[1]->getDeadline(), (juce::int64) 1 << 61);
}
