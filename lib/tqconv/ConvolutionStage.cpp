/*
 * Renders output partitions of an overlap-save convolution of several responses, each of which
 * hears input only from its own firstInput on. Windows of 2N input samples, starting one partition
 * before p, are transformed into a shared history. For windows that straddle a response's
 * firstInput, a copy with the earlier input zeroed is kept per response. addHeads and the tail
 * adders multiply the windows a response hears by its partitions into sums. addToPlay transforms
 * those back and adds the valid half to play. A window that was never made reads as silence in
 * heardWindow.
 */
#include "ConvolutionStage.h"

namespace tqconv
{
// Example: p - firstWholeWindow = 5 with tailCount 3 gives 3. A p at or before the first whole
// window gives 0.
int ConvolutionStage::wholeWindowContributions (juce::int64 firstInput, juce::int64 p, int n, int tailCount)
{
    // Output partition p meets window p - i in tail partition i, for i from 1 to tailCount.
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) tailCount, p - firstWholeWindow (firstInput, n));
}

ConvolutionStage::BlockContributions ConvolutionStage::contributionsTo (const Response& response, juce::int64 p) const
{
    BlockContributions c;
    c.expected = wholeWindowContributions (response.firstInput, p, partitionSize, response.tailCount);
    // Unscheduled windows are those past scheduledUpTo that are also whole for this response.
    // unscheduled counts how many of them fall among p - 1 down to p - tailCount.
    c.firstUnscheduled = juce::jmax (scheduledUpTo + 1, firstWholeWindow (response.firstInput, partitionSize));
    c.unscheduled = (int) juce::jlimit ((juce::int64) 0, (juce::int64) response.tailCount, p - c.firstUnscheduled);
    return c;
}

void ConvolutionStage::prepare (int k, const juce::Array<Response>& newResponses, InputRing* newRing)
{
    sizeIndex = k;
    partitionSize = 1 << k;
    fftSize = 2 << k;
    responses = newResponses;
    ring = newRing;
    tailCount = 0;

    for (int i = 0; i < responses.size(); ++i)
    {
        // index selects the response's pair of slots in firstWindows.
        responses.getReference (i).index = i;
        tailCount = juce::jmax (tailCount, responses.getReference (i).tailCount);
    }

    // Two slots per response, chosen by window parity, so partial windows q and q + 1 can both be
    // kept.
    firstWindows = std::make_unique<InputSpectra::Entry[]> ((size_t) (2 * responses.size()));

    for (int i = 0; i < 2 * responses.size(); ++i)
        for (auto& spectrum : firstWindows[(size_t) i].spectra)
            spectrum.resize ((size_t) fftSize);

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

    // -1 means that nothing is scheduled or rendered yet.
    scheduledUpTo = renderedUpTo = -1;
}

const InputSpectra::Entry& ConvolutionStage::makeWindow (juce::int64 p)
{
    const auto* entry = history.find (p);

    // sums[0] serves as scratch here and in makeFirstWindow, so it holds nothing across these
    // calls.
    if (entry == nullptr)
        entry = &history.transform (p, *ring, fft, sums[0].data);

    // Window p straddles this response's firstInput: it ends after that input but comes before the
    // first whole window.
    for (const auto& response : responses)
        if (p < firstWholeWindow (response.firstInput, partitionSize) && (p + 1) * partitionSize > response.firstInput)
            makeFirstWindow (response, p);

    return *entry;
}

void ConvolutionStage::makeFirstWindow (const Response& response, juce::int64 q)
{
    auto& entry = firstWindows[(size_t) (2 * response.index + (q & 1))];

    if (entry.partition == q)
        return;

    // The window with the input before the response's first input silent.
    const int n = partitionSize;
    const auto start = (q - 1) * n;
    // Example: with N = 4 and q = 2, start is 4, and firstInput 6 gives silentPart 2, so samples 4
    // and 5 are cleared. A firstInput at or before start clears nothing; one 2N or more past start
    // clears the whole window.
    const int silentPart = (int) juce::jlimit ((juce::int64) 0, (juce::int64) fftSize, response.firstInput - start);
    auto* scratch = sums[0].data;

    for (int c = 0; c < numChannels; ++c)
    {
        ring->read (c, start, fftSize, scratch);
        juce::FloatVectorOperations::clear (scratch, silentPart);
        entry.silent[c] = FFTEngine_pffft::isAllZero (scratch, (size_t) fftSize);
        fft.forward (sizeIndex + 1, scratch, entry.spectra[c].data);
    }

    entry.partition = q;
}

const InputSpectra::Entry* ConvolutionStage::heardWindow (const Response& response, juce::int64 q) const
{
    if (q >= firstWholeWindow (response.firstInput, partitionSize))
        return history.find (q);

    // A window ending at or before the first input holds nothing that this response hears.
    if ((q + 1) * partitionSize <= response.firstInput)
        return nullptr;

    const auto& entry = firstWindows[(size_t) (2 * response.index + (q & 1))];
    // Null when the parity slot now holds a different window.
    return entry.partition == q ? &entry : nullptr;
}

void ConvolutionStage::addHeads (juce::int64 p, float* const* acc) const
{
    if (setup == nullptr)
        return;

    for (const auto& response : responses)
        if (const auto* x = heardWindow (response, p))
            for (int c = 0; c < numChannels; ++c)
                if (! x->silent[c] && ! response.head->silent[c])
                    fftkit::convolveAccumulate (*setup, x->spectra[c].data, response.head->spectra[c].data, acc[c], 1.0f);
}

void ConvolutionStage::addFirstWindowsTail (juce::int64 p, const Response& response, float* const* acc) const
{
    const auto first = firstWholeWindow (response.firstInput, partitionSize);

    // Skipped when the response starts at time 0 or earlier, or when even window first - 1 lies
    // beyond the tail's reach from p.
    if (setup == nullptr || response.firstInput <= 0 || p - (first - 1) > response.tailCount)
        return;

    // The two windows just before the first whole one are read through heardWindow, so they are
    // partial or null. An i below 1 means the window is not older than p.
    for (auto q = first - 2; q < first; ++q)
    {
        const auto i = p - q;
        const auto* x = heardWindow (response, q);

        if (x == nullptr || i < 1 || i > response.tailCount)
            continue;

        const auto* h = response.tail->blocks.getObjectPointerUnchecked ((int) i - 1);

        for (int c = 0; c < numChannels; ++c)
            if (! x->silent[c] && ! h->silent[c])
                fftkit::convolveAccumulate (*setup, x->spectra[c].data, h->spectra[c].data, acc[c], 1.0f);
    }
}

void ConvolutionStage::addTail (juce::int64 p, const Response& response, float* const* acc, juce::int64 fromWindow) const
{
    if (setup == nullptr)
        return;

    // Window p - i for i up to the tail's length, and no older than fromWindow.
    const auto count = p - juce::jmax (fromWindow, p - response.tailCount);

    // count = min(tailCount, p - fromWindow). For example, p 10, tailCount 4 and fromWindow 8 give
    // 2, so windows 9 and 8 are used. A fromWindow above p leaves the loop empty.
    for (int i = 1; i <= count; ++i)
    {
        // Windows before time 0, or before the response's first input, are silence.
        const auto* x = heardWindow (response, p - i);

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
        // The first half wraps around circularly and is dropped. 0.5 / n equals 1 / fftSize, for
        // example 1/1024 for n = 512, which scales the unnormalised inverse.
        juce::FloatVectorOperations::addWithMultiply (play[c].data, acc[c] + n, 0.5f / (float) n, n);
    }
}

void ConvolutionStage::renderAlone (juce::int64 p)
{
    float* acc[numChannels] = { sums[0].data, sums[1].data };

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (acc[c], fftSize);
        // play is replaced for this partition, not added to.
        juce::FloatVectorOperations::clear (play[c].data, partitionSize);
    }

    addHeads (p, acc);

    for (const auto& response : responses)
        if (response.tail != nullptr)
            addTail (p, response, acc);

    addToPlay (acc);
    // Every term for p, head and full tail, was added on this thread.
    renderedUpTo = p;
}
} // namespace tqconv
