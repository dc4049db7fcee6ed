#include "FFTEngine_pffft.h"

#include "FFTEngine_pffft_Setups.h"

#include <cstring>

namespace tqconv
{
FFTEngine_pffft::FFTEngine_pffft()
{
    FFTEngine_pffft_Setups::getInstance();
}

const fftkit::Setup* FFTEngine_pffft::getSetup (int k) const
{
    if (! isSupportedSizeIndex (k))
    {
        jassertfalse;
        return nullptr;
    }

    return FFTEngine_pffft_Setups::getInstance()->setups[k - FFTEngine_pffft_Setups::minSizeIndex];
}

bool FFTEngine_pffft::isSupportedSizeIndex (int k)
{
    return k >= FFTEngine_pffft_Setups::minSizeIndex && k <= FFTEngine_pffft_Setups::maxSizeIndex;
}

void FFTEngine_pffft::forward (int k, const float* input, float* output)
{
    transform (k, input, output, fftkit::Direction::forward);
}

void FFTEngine_pffft::inverse (int k, const float* input, float* output)
{
    transform (k, input, output, fftkit::Direction::backward);
}

void FFTEngine_pffft::reorder (int k, const float* input, float* output)
{
    if (! isSupportedSizeIndex (k))
        return;

    const auto* setup = getSetup (k);
    const size_t n = (size_t) 1 << k;

    if (input == output)
    {
        // The kit reorders out of place: go through the work area.
        auto* copy = prepareWork (k);
        std::memcpy (copy, input, n * sizeof (float));
        input = copy;
    }

    if (setup != nullptr)
        fftkit::reorderToCanonical (*setup, input, output);
    else
        std::memset (output, 0, n * sizeof (float));
}

bool FFTEngine_pffft::isAllZero (const float* values, size_t n)
{
    // Compare the bits with the sign cleared: +0 and -0 pass, everything else (NaN too) does not.
    // Chunks of 16 keep the loop vectorised and let real signals leave after the first chunk.
    size_t i = 0;

    for (; i + 16 <= n; i += 16)
    {
        std::uint32_t bits[16];
        std::memcpy (bits, values + i, sizeof (bits));
        std::uint32_t any = 0;

        for (auto b : bits)
            any |= b & 0x7fffffffu;

        if (any != 0)
            return false;
    }

    for (; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, values + i, sizeof (bits));

        if ((bits & 0x7fffffffu) != 0)
            return false;
    }

    return true;
}

void FFTEngine_pffft::transform (int k, const float* input, float* output, fftkit::Direction direction)
{
    if (! isSupportedSizeIndex (k))
        return; // no size to speak of: leave the output alone

    const size_t n = (size_t) 1 << k;
    auto* workArea = prepareWork (k);
    const auto* setup = getSetup (k);

    if (setup == nullptr || workArea == nullptr || isAllZero (input, n))
    {
        std::memset (output, 0, n * sizeof (float));
        return;
    }

    fftkit::transformUnordered (*setup, input, output, workArea, direction);
}

float* FFTEngine_pffft::prepareWork (int k)
{
    const auto needed = fftkit::getWorkSize (1 << k);

    if (work.size < needed)
        work.resize (needed);

    return work.data;
}
} // namespace tqconv
