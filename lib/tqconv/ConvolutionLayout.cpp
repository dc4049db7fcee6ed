#include "ConvolutionLayout.h"

namespace tqconv
{
ConvolutionLayout::ConvolutionLayout (int k, const juce::OwnedArray<ImpulseResponse>& sources, InputRing::Ptr inputRing, int numHelpers)
    : sizeIndex (k)
    , partitionSize (1 << k)
    , fftSize (2 << k)
    , ring (std::move (inputRing))
{
    for (auto* source : sources)
    {
        Response response;
        response.head = source->headBlock;
        response.tail = source->getTailSet();
        response.tailCount = response.tail != nullptr ? response.tail->blocks.size() : 0;
        jassert (response.head != nullptr && response.head->sizeIndex == k);
        jassert (response.tail == nullptr || response.tail->sizeIndex == k);

        if (response.head == nullptr || response.head->sizeIndex != k)
            continue;

        // Most tail partitions first, in order of addition among equals.
        int position = responses.size();
        while (position > 0 && responses.getReference (position - 1).tailCount < response.tailCount)
            --position;

        responses.insert (position, response);
        tailCount = juce::jmax (tailCount, response.tailCount);
    }

    nearCount = juce::jmin (tailCount, juce::jmax (0, workerSlackSamples / partitionSize - 1));

    // Windows from the oldest a tail job reads to the newest, with room to spare for a worker that
    // is still reading when the audio thread moves on.
    spectra.prepare (tailCount + nearCount + 4, k);

    // Released jobs (nearCount + 1 at most), blocks held by helpers that were overtaken, one spare.
    const int released = nearCount + 1;
    jobs.prepare (released + 1);
    blocks.prepare (hasTailJobs() ? released + juce::jmax (1, numHelpers) + 2 : 0, fftSize);

    setup = fft.getSetup (k + 1);
    window.resize ((size_t) fftSize);

    for (int c = 0; c < numChannels; ++c)
    {
        sums[c].resize ((size_t) fftSize);
        output[c].resize ((size_t) partitionSize);
        juce::FloatVectorOperations::clear (output[c].data, partitionSize);
    }

    fft.work.resize (fftkit::getWorkSize (fftSize));
}

void ConvolutionLayout::addPartition (int i, const InputSpectra::Entry& x, float* const* acc) const
{
    for (const auto& response : responses)
    {
        if (i > response.tailCount)
            break;

        const auto* h = i == 0 ? response.head.get() : response.tail->blocks.getObjectPointerUnchecked (i - 1);

        for (int c = 0; c < numChannels; ++c)
            if (! x.silent[c] && ! h->silent[c])
                fftkit::convolveAccumulate (*setup, x.spectra[c].data, h->spectra[c].data, acc[c], 1.0f);
    }
}

void ConvolutionLayout::accumulateHeadAndNear (juce::int64 p, float* const* acc) const
{
    if (setup == nullptr)
        return;

    for (int i = 0; i <= nearCount; ++i)
        if (const auto* x = spectra.find (p - i))
            addPartition (i, *x, acc);
}

bool ConvolutionLayout::accumulateTail (juce::int64 p, float* const* acc, const std::atomic<juce::int64>* stopTicket, juce::int64 expectedTicket) const
{
    if (setup == nullptr)
        return true;

    for (int i = nearCount + 1; i <= tailCount; ++i)
    {
        // A look at the ticket now and then is all it costs to notice being overtaken.
        if (stopTicket != nullptr && ((i - nearCount) & 15) == 0 && stopTicket->load (std::memory_order_relaxed) != expectedTicket)
            return false;

        if (const auto* x = spectra.find (p - i))
            addPartition (i, *x, acc);
    }

    return true;
}

void ConvolutionLayout::runTailJob (const ConvolutionJobs::Claim& claim) const
{
    auto& block = *claim.block;
    auto expected = OutputBlock::makeTicket (claim.index, OutputBlock::claimed);
    float* acc[numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        acc[c] = block.accumulators[c].data;
        juce::FloatVectorOperations::clear (acc[c], fftSize);
    }

    if (accumulateTail (claim.index, acc, &block.ticket, expected) && block.ticket.compare_exchange_strong (expected, OutputBlock::makeTicket (claim.index, OutputBlock::done), std::memory_order_acq_rel))
        return;

    // The audio thread did this one itself: the block goes back to the pool.
    block.ticket.store (OutputBlock::free, std::memory_order_release);
}
} // namespace tqconv
