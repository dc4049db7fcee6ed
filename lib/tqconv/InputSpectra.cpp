/*
 * Keeps input window spectra in slots chosen by partition index modulo the slot count, each tagged
 * with its partition. transform reads 2N samples from the ring, notes silence, transforms them and
 * tags the slot; find returns a slot only when its tag matches.
 */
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

void InputSpectra::forget()
{
    for (int i = 0; i < numSlots; ++i)
        entries[(size_t) i].partition = noPartition;
}

InputSpectra::Entry& InputSpectra::slotFor (juce::int64 p) const
{
    // Double modulo keeps negative partitions in range: p = -1 with 4 slots gives slot 3.
    const auto slot = ((p % numSlots) + numSlots) % numSlots;
    return entries[(size_t) slot];
}

const InputSpectra::Entry* InputSpectra::find (juce::int64 p) const
{
    if (numSlots == 0)
        return nullptr;

    const auto& entry = slotFor (p);
    return entry.partition == p ? &entry : nullptr;
}

const InputSpectra::Entry& InputSpectra::transform (juce::int64 p, const InputRing& ring, FFTEngine_pffft& fft, float* scratch)
{
    const int n = 1 << sizeIndex;
    auto& entry = slotFor (p);

    for (int c = 0; c < numChannels; ++c)
    {
        // The window starts at (p - 1) * n, so partition 0 reads n zeros before time 0.
        ring.read (c, (p - 1) * n, 2 * n, scratch);
        entry.silent[c] = FFTEngine_pffft::isAllZero (scratch, (size_t) (2 * n));
        fft.forward (sizeIndex + 1, scratch, entry.spectra[c].data);
    }

    entry.partition = p;
    return entry;
}
} // namespace tqconv
