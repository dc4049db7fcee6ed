#include "ConvolutionEngine.h"

#include <chrono>
#include <thread>

namespace tqconv
{
namespace
{
constexpr int largestPartition = 1 << ImpulseResponse::maxSupportedSizeIndex;

// The non-audio threads that wait here wait for other non-audio threads.
void pause()
{
    std::this_thread::sleep_for (std::chrono::microseconds (50));
}
} // namespace

// The input windows of a new layout, transformed by the thread that makes the layout and by every
// worker at once.
struct ConvolutionEngine::Rebuild
{
    struct Scratch
    {
        FFTEngine_pffft fft;
        AlignedFloatBuffer window;
    };

    static constexpr int chunk = 4;

    std::atomic<bool> active { false };
    std::atomic<int> helpers { 0 };
    ConvolutionLayout* layout = nullptr;
    const InputRing* source = nullptr;
    juce::int64 last = 0;
    std::atomic<juce::int64> next { 0 };
    std::atomic<juce::int64> finished { 0 };
    juce::OwnedArray<Scratch> scratch; // one per worker, then the building thread's

    // Transforms windows until none is left; false when there was nothing to do.
    bool work (int scratchIndex)
    {
        auto& own = *scratch.getUnchecked (scratchIndex);
        own.window.resize ((size_t) layout->fftSize);
        bool any = false;

        for (;;)
        {
            const auto first = next.fetch_add (chunk);

            if (first > last)
                return any;

            const auto end = juce::jmin (last + 1, first + chunk);

            for (auto q = first; q < end; ++q)
                layout->spectra.transform (q, *source, own.fft, own.window.data);

            finished += end - first;
            any = true;
        }
    }
};

//==============================================================================
ConvolutionEngine::ConvolutionEngine (int numWorkerThreads, Workers mode)
    : numHelpers (mode == Workers::manual ? 1 : juce::jmax (0, numWorkerThreads))
    , rebuild (std::make_unique<Rebuild>())
{
    const int numThreads = mode == Workers::threads ? numHelpers : 0;
    hazards = std::make_unique<std::atomic<ConvolutionLayout*>[]> ((size_t) numThreads + 1);

    for (int i = 0; i <= numThreads; ++i)
    {
        hazards[(size_t) i].store (nullptr);
        rebuild->scratch.add (new Rebuild::Scratch());
    }

    if (numThreads > 0)
        workers = std::make_unique<ConvolutionWorkers> (numThreads, [this] (int index)
                                                        { return workerStep (index); });
}

ConvolutionEngine::~ConvolutionEngine()
{
    const juce::ScopedLock sl (lock);
    workers.reset();
    delete pendingLayout.exchange (nullptr);
    delete currentLayout.exchange (nullptr);
    layout = nullptr;
    freeRetiredLayouts();
}

void ConvolutionEngine::addImpulseResponse (std::unique_ptr<ImpulseResponse> response)
{
    if (response == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    impulseResponses.add (response.release());

    if (blockSize.load() > 0)
        reconfigure (sizeIndex);
}

int ConvolutionEngine::getNumImpulseResponses() const
{
    const juce::ScopedLock sl (lock);
    return impulseResponses.size();
}

ImpulseResponse* ConvolutionEngine::getImpulseResponse (int index) const
{
    const juce::ScopedLock sl (lock);
    return impulseResponses[index];
}

void ConvolutionEngine::setBlockSize (int newBlockSize)
{
    const juce::ScopedLock sl (lock);
    reconfigure (ImpulseResponse::sizeIndexForBlockSize (newBlockSize));
}

std::function<void()> ConvolutionEngine::makeSetBlockSizeCall (int newBlockSize)
{
    return [this, newBlockSize]
    { setBlockSize (newBlockSize); };
}

//==============================================================================
void ConvolutionEngine::reconfigure (int k)
{
    const juce::ScopedNoDenormals noDenormals;
    freeRetiredLayouts();

    // A layout the audio thread has not taken yet is replaced; with it gone, the current one stays
    // current until the new one is handed over below. One it took is current once it has finished
    // taking it up (within its block).
    if (auto* unadopted = pendingLayout.exchange (nullptr, std::memory_order_acq_rel))
    {
        delete unadopted;
        lastPublished = currentLayout.load();
    }
    else
        while (currentLayout.load() != lastPublished)
            pause();

    auto* current = currentLayout.load (std::memory_order_acquire);

    int longest = 0;

    for (auto* response : impulseResponses)
    {
        response->prepareForSize (1 << k);
        longest = juce::jmax (longest, response->length);
    }

    // History for the longest response and for the largest partitions, with room for the audio
    // thread to run on while a layout is built from it.
    const int needed = (longest / largestPartition + 7) * largestPartition;
    InputRing::Ptr ring = current != nullptr && current->ring->getSize() >= needed ? current->ring : InputRing::Ptr (new InputRing (needed));

    auto next = std::make_unique<ConvolutionLayout> (k, impulseResponses, ring, numHelpers);

    if (current != nullptr)
        buildInputWindows (*next, *current->ring);

    sizeIndex = k;
    blockSize = 1 << k;
    lastPublished = next.release();
    pendingLayout.store (lastPublished, std::memory_order_release);
    lastPrepareTimeMs = juce::Time::currentTimeMillis();
}

void ConvolutionEngine::buildInputWindows (ConvolutionLayout& next, const InputRing& source)
{
    const int n = next.partitionSize;
    auto made = InputSpectra::noPartition;

    for (int round = 0;; ++round)
    {
        // Every window that a tail still to come needs, up to the newest complete partition; on a
        // second round only the ones that came in meanwhile.
        const auto written = publishedTime.load (std::memory_order_acquire);
        const auto newest = written / n - 1;
        const auto oldest = juce::jmax ((juce::int64) 0, newest - next.tailCount - 1);
        const auto first = juce::jmax (oldest, made + 1);

        if (first <= newest)
        {
            auto& r = *rebuild;
            r.layout = &next;
            r.source = &source;
            r.last = newest;
            r.next = first;
            r.finished = 0;
            r.active.store (true);

            if (workers != nullptr)
                workers->wake (workers->size());

            r.work (r.scratch.size() - 1);

            while (r.finished.load() < newest - first + 1)
                pause();

            r.active.store (false);

            while (r.helpers.load() > 0)
                pause();

            made = newest;
        }

        // The audio thread runs at most one of its partitions ahead of what it published: what was
        // read is intact unless it came round the ring meanwhile, and then the windows it spoilt
        // are older than the next round needs.
        const auto nowWritten = publishedTime.load (std::memory_order_acquire);

        if (nowWritten + largestPartition <= (oldest - 1) * n + source.getSize())
        {
            next.filledUpTo = made;

            // A few more rounds while the audio runs on, so that it finds little left to do.
            if (round >= 8 || nowWritten / n - 1 - made <= 4)
                return;
        }
    }
}

//==============================================================================
void ConvolutionEngine::process (const float* const* input, float* const* output, int numSamples)
{
    if (numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    if (pendingLayout.load (std::memory_order_relaxed) != nullptr)
        if (auto* next = pendingLayout.exchange (nullptr, std::memory_order_acq_rel))
            adopt (*next);

    auto* l = layout;

    if (l == nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (output[c], numSamples);

        return;
    }

    const int n = l->partitionSize;

    for (int done = 0; done < numSamples;)
    {
        const int offset = (int) (time & (n - 1));
        const int chunk = juce::jmin (numSamples - done, n - offset);

        // Input first: output and input may share their arrays.
        for (int c = 0; c < numChannels; ++c)
            l->ring->write (c, time, input[c] + done, chunk);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (output[c] + done, l->output[c].data + offset, chunk);

        time += chunk;
        done += chunk;

        if ((time & (n - 1)) == 0)
            completePartition (*l);

        publishedTime.store (time, std::memory_order_release);
    }
}

void ConvolutionEngine::completePartition (ConvolutionLayout& l)
{
    const auto p = time / l.partitionSize - 1;
    l.spectra.transform (p, *l.ring, l.fft, l.window.data);
    renderPartition (l, p);

    if (numHelpers > 0 && l.hasTailJobs())
        releaseTailJob (l, p + l.nearCount + 1);
}

void ConvolutionEngine::renderPartition (ConvolutionLayout& l, juce::int64 p)
{
    const int n = l.partitionSize;
    float* acc[numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        acc[c] = l.sums[c].data;
        juce::FloatVectorOperations::clear (acc[c], l.fftSize);
    }

    l.accumulateHeadAndNear (p, acc);

    if (l.hasTailJobs())
        addTail (l, p, acc);

    for (int c = 0; c < numChannels; ++c)
    {
        l.fft.inverse (l.sizeIndex + 1, acc[c], acc[c]);
        juce::FloatVectorOperations::multiply (l.output[c].data, acc[c] + n, 1.0f / (float) l.fftSize, n);
    }

    l.jobs.setRendered (p);
}

void ConvolutionEngine::addTail (ConvolutionLayout& l, juce::int64 p, float* const* acc)
{
    if (numHelpers == 0)
    {
        l.accumulateTail (p, acc);
        return;
    }

    if (auto* block = l.jobs.take (p))
    {
        const auto pendingTicket = OutputBlock::makeTicket (p, OutputBlock::pending);
        const auto claimedTicket = OutputBlock::makeTicket (p, OutputBlock::claimed);
        const auto doneTicket = OutputBlock::makeTicket (p, OutputBlock::done);

        // Each failed exchange means the worker moved on by a step, so this ends within three.
        for (;;)
        {
            auto ticket = block->ticket.load (std::memory_order_acquire);

            if (ticket == doneTicket)
            {
                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::add (acc[c], block->accumulators[c].data, l.fftSize);

                block->ticket.store (OutputBlock::free, std::memory_order_release);
                return;
            }

            if (ticket == pendingTicket)
            {
                if (block->ticket.compare_exchange_strong (ticket, OutputBlock::free, std::memory_order_acq_rel))
                    break;

                continue;
            }

            if (ticket == claimedTicket)
            {
                // The worker lets the block go when it notices.
                if (block->ticket.compare_exchange_strong (ticket, OutputBlock::makeTicket (p, OutputBlock::abandoned), std::memory_order_acq_rel))
                    break;

                continue;
            }

            jassertfalse; // a block of another job in this slot
            break;
        }
    }

    l.accumulateTail (p, acc);
    ++lateBlocks;
}

void ConvolutionEngine::releaseTailJob (ConvolutionLayout& l, juce::int64 index)
{
    // Without a free block (workers that were overtaken still hold theirs) the audio thread does
    // this one itself when it is due.
    auto* block = l.blocks.acquire (index);

    if (block == nullptr)
        return;

    l.jobs.release (index, block);

    // A job can wait up to half its slack before a worker is woken for it and the ones after it:
    // fewer wake-ups, each for several jobs. One worker does a batch in a fraction of a partition;
    // every sleeping one wakes when jobs of earlier batches are still unclaimed.
    if (workers != nullptr && ++releasedSinceWake >= juce::jmax (1, (l.nearCount + 1) / 2))
    {
        workers->wake (l.jobs.countUnclaimed (index - releasedSinceWake) > 0 ? workers->size() : 1);
        releasedSinceWake = 0;
    }
}

void ConvolutionEngine::adopt (ConvolutionLayout& next)
{
    auto* previous = layout;

    if (previous != nullptr && previous->ring != next.ring)
        next.ring->copyHistoryFrom (*previous->ring, time);

    // The windows that came in while the layout was being built, then the partition in play
    // (time is partway into the one after it), all here.
    const auto p = time / next.partitionSize - 1;

    for (auto q = juce::jmax (next.filledUpTo + 1, p - next.tailCount); q <= p; ++q)
        next.spectra.transform (q, *next.ring, next.fft, next.window.data);

    if (p >= 0)
    {
        float* acc[numChannels] = { next.sums[0].data, next.sums[1].data };

        for (auto* a : acc)
            juce::FloatVectorOperations::clear (a, next.fftSize);

        next.accumulateHeadAndNear (p, acc);
        next.accumulateTail (p, acc);

        for (int c = 0; c < numChannels; ++c)
        {
            next.fft.inverse (next.sizeIndex + 1, acc[c], acc[c]);
            juce::FloatVectorOperations::multiply (next.output[c].data, acc[c] + next.partitionSize, 1.0f / (float) next.fftSize, next.partitionSize);
        }
    }

    next.jobs.setRendered (p);

    // Every tail job whose input is complete goes out at once, and every sleeping worker wakes.
    if (numHelpers > 0 && next.hasTailJobs())
    {
        for (auto index = p + 1; index <= p + 1 + next.nearCount; ++index)
            if (auto* block = next.blocks.acquire (index))
                next.jobs.release (index, block);

        if (workers != nullptr)
            workers->wake (workers->size());

        releasedSinceWake = 0;
    }

    layout = &next;
    currentLayout.store (&next, std::memory_order_seq_cst);

    if (previous != nullptr)
        retire (previous);
}

//==============================================================================
bool ConvolutionEngine::workerStep (int index)
{
    return helpRebuild (index) || runTailJobOnCurrentLayout (index);
}

bool ConvolutionEngine::helpRebuild (int index)
{
    auto& r = *rebuild;

    if (! r.active.load (std::memory_order_acquire))
        return false;

    ++r.helpers;
    const bool did = r.active.load() && r.work (index);
    --r.helpers;
    return did;
}

bool ConvolutionEngine::runTailJobOnCurrentLayout (int hazardIndex)
{
    auto& hazard = hazards[(size_t) hazardIndex];
    ConvolutionLayout* l = nullptr;

    // Announce the layout before using it; the thread that frees retired layouts looks here.
    do
    {
        l = currentLayout.load();
        hazard.store (l);
    } while (l != currentLayout.load());

    bool did = false;

    if (l != nullptr && l->hasTailJobs())
    {
        if (const auto claim = l->jobs.claim (juce::jmin (2, l->nearCount)))
        {
            l->runTailJob (claim);
            did = true;
        }
    }

    hazard.store (nullptr, std::memory_order_release);
    return did;
}

int ConvolutionEngine::runWorkerJobs (int maxJobs)
{
    const int manualIndex = workers != nullptr ? workers->size() : 0;
    int count = 0;

    while (count < maxJobs && runTailJobOnCurrentLayout (manualIndex))
        ++count;

    return count;
}

void ConvolutionEngine::retire (ConvolutionLayout* old)
{
    // Lock-free push: the audio thread does this.
    old->nextRetired = retiredLayouts.load (std::memory_order_relaxed);

    while (! retiredLayouts.compare_exchange_weak (old->nextRetired, old, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

void ConvolutionEngine::freeRetiredLayouts()
{
    auto* list = retiredLayouts.exchange (nullptr, std::memory_order_acquire);

    while (list != nullptr)
    {
        auto* next = list->nextRetired;
        waitUntilNoWorkerUses (list);
        delete list;
        list = next;
    }
}

void ConvolutionEngine::waitUntilNoWorkerUses (const ConvolutionLayout* old) const
{
    const int numHazards = (workers != nullptr ? workers->size() : 0) + 1;

    for (int i = 0; i < numHazards; ++i)
        while (hazards[(size_t) i].load() == old)
            pause();
}
} // namespace tqconv
