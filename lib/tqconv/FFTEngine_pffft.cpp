/*
 * Runs real transforms of 2^k points for one handle: each call checks k against the shared setup
 * range, grows this handle's own work area when a larger size needs it, and hands the process-wide
 * setup to the kit. Forward and inverse share one path, which writes zeros instead of transforming
 * when the input is all zero or no setup or work area exists.
 */
#include "FFTEngine_pffft.h"

#include "FFTEngine_pffft_Setups.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tqconv
{
FFTEngine_pffft::FFTEngine_pffft()
{
    // Touching the singleton here makes the setups, and any planning they need, happen now rather
    // than inside the first transform.
    FFTEngine_pffft_Setups::getInstance();
}

const fftkit::Setup* FFTEngine_pffft::getSetup (int k) const
{
    if (! isSupportedSizeIndex (k))
    {
        jassertfalse;
        return nullptr;
    }

    // Entry i serves size 32 << i, so k = 5 maps to index 0 and k = 16 to index 11.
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
    // The bits with the sign cleared: +0 and -0 pass, everything else (NaN too) does not. Real
    // signals leave after the first chunk of 16.
    size_t i = 0;

#if defined(__SSE2__) || defined(_M_X64)
    const __m128i magnitude = _mm_set1_epi32 (0x7fffffff);

    // Each pass ORs four loads of 4 floats, so one compare checks 16 values; for n = 20 this
    // covers 0 to 15 and the scalar loop takes the last 4.
    for (; i + 16 <= n; i += 16)
    {
        const auto bits = [&] (size_t offset)
        { return _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (values + i + offset)), magnitude); };
        const __m128i any = _mm_or_si128 (_mm_or_si128 (bits (0), bits (4)), _mm_or_si128 (bits (8), bits (12)));

        // The movemask is 0xffff only when all four 32-bit lanes equal zero.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (any, _mm_setzero_si128())) != 0xffff)
            return false;
    }
#endif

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
    // The same lookup as getSetup, minus the range check done above.
    const auto* setup = FFTEngine_pffft_Setups::getInstance()->setups[k - FFTEngine_pffft_Setups::minSizeIndex];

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

    // The area only ever grows, so once the largest k has been served, later calls skip the
    // resize.
    if (work.size < needed)
        work.resize (needed);

    return work.data;
}
} // namespace tqconv
