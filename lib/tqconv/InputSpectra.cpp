#include "InputSpectra.h"

namespace tqconv
{
void InputSpectra::prepare (int newNumSlots, int k)
{
    numSlots = juce::jmax (1, newNumSlots);
    sizeIndex = k;
    entries = std::make_unique<Entry[]> ((size_t) numSlots);

    for (int i = 0; i < numSlots; ++i)
        for (auto& spectrum : entries[(size_t) i].spectra)
            spectrum.resize ((size_t) (2 << k));
}

InputSpectra::Entry& InputSpectra::slotFor (juce::int64 q) const
{
    const auto slot = ((q % numSlots) + numSlots) % numSlots;
    return entries[(size_t) slot];
}

const InputSpectra::Entry* InputSpectra::find (juce::int64 q) const
{
    const auto& entry = slotFor (q);
    return entry.partition.load (std::memory_order_acquire) == q ? &entry : nullptr;
}

void InputSpectra::transform (juce::int64 q, const InputRing& ring, FFTEngine_pffft& fft, float* scratch)
{
    const int n = 1 << sizeIndex;
    auto& entry = slotFor (q);
    entry.partition.store (noPartition, std::memory_order_relaxed);

    for (int c = 0; c < numChannels; ++c)
    {
        ring.read (c, (q - 1) * n, 2 * n, scratch);
        entry.silent[c] = FFTEngine_pffft::isAllZero (scratch, (size_t) (2 * n));
        fft.forward (sizeIndex + 1, scratch, entry.spectra[c].data);
    }

    entry.partition.store (q, std::memory_order_release);
}
} // namespace tqconv
