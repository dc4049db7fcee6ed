#include "ConvolutionStage.h"

namespace tqconv
{
void ConvolutionStage::prepare (int k, const juce::Array<Response>& newResponses, InputRing* newRing)
{
    sizeIndex = k;
    partitionSize = 1 << k;
    fftSize = 2 << k;
    responses = newResponses;
    ring = newRing;
    tailCount = 0;

    for (const auto& response : responses)
        tailCount = juce::jmax (tailCount, response.tailCount);

    // The window in play and every one a tail reaches back to.
    history.prepare (tailCount + 2, k);
    setup = fft.getSetup (k + 1);
    fft.work.resize (fftkit::getWorkSize (fftSize));

    for (int c = 0; c < numChannels; ++c)
    {
        play[c].resize ((size_t) partitionSize);
        juce::FloatVectorOperations::clear (play[c].data, partitionSize);
        sums[c].resize ((size_t) fftSize);
    }

    scheduledUpTo = renderedUpTo = -1;
}

const InputSpectra::Entry& ConvolutionStage::makeWindow (juce::int64 p)
{
    if (const auto* entry = history.find (p))
        return *entry;

    return history.transform (p, *ring, fft, sums[0].data);
}

void ConvolutionStage::addHeads (juce::int64 p, float* const* acc) const
{
    const auto* x = history.find (p);

    if (x == nullptr || setup == nullptr)
        return;

    for (const auto& response : responses)
        for (int c = 0; c < numChannels; ++c)
            if (! x->silent[c] && ! response.head->silent[c])
                fftkit::convolveAccumulate (*setup, x->spectra[c].data, response.head->spectra[c].data, acc[c], 1.0f);
}

void ConvolutionStage::addTail (juce::int64 p, const Response& response, float* const* acc) const
{
    if (setup == nullptr)
        return;

    for (int i = 1; i <= response.tailCount; ++i)
    {
        // Windows before time 0 are silence.
        const auto* x = history.find (p - i);

        if (x == nullptr)
            continue;

        const auto* h = response.tail->blocks.getObjectPointerUnchecked (i - 1);

        for (int c = 0; c < numChannels; ++c)
            if (! x->silent[c] && ! h->silent[c])
                fftkit::convolveAccumulate (*setup, x->spectra[c].data, h->spectra[c].data, acc[c], 1.0f);
    }
}

void ConvolutionStage::addToPlay (float* const* acc)
{
    const int n = partitionSize;

    for (int c = 0; c < numChannels; ++c)
    {
        fft.inverse (sizeIndex + 1, acc[c], acc[c]);
        juce::FloatVectorOperations::addWithMultiply (play[c].data, acc[c] + n, 0.5f / (float) n, n);
    }
}

void ConvolutionStage::renderAlone (juce::int64 p)
{
    float* acc[numChannels] = { sums[0].data, sums[1].data };

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (acc[c], fftSize);
        juce::FloatVectorOperations::clear (play[c].data, partitionSize);
    }

    addHeads (p, acc);

    for (const auto& response : responses)
        if (response.tail != nullptr)
            addTail (p, response, acc);

    addToPlay (acc);
    renderedUpTo = p;
}
} // namespace tqconv
