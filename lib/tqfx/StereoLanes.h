#pragma once

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TQFX_STEREO_LANES_SSE 1
#else
#define TQFX_STEREO_LANES_SSE 0
#endif

namespace tqfx
{
/** The two channels of one sample frame side by side, so that the per-sample recurrences of a
    filter, detector or meter run for both channels with one instruction each. SSE2 where the
    target has it (the lanes above the second stay unused), plain floats elsewhere.

    The comparisons give masks that the select functions take; a comparison with a NaN is false. */
struct StereoLanes
{
#if TQFX_STEREO_LANES_SSE
    __m128 v;

    static StereoLanes broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static StereoLanes make (float left, float right) noexcept { return { _mm_setr_ps (left, right, 0.0f, 0.0f) }; }

    static StereoLanes load (const float* left, const float* right, int i) noexcept
    {
        return { _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)) };
    }

    void store (float* left, float* right, int i) const noexcept
    {
        _mm_store_ss (left + i, v);
        _mm_store_ss (right + i, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    /** Frames i and i + 1. */
    static void loadFrames (const float* left, const float* right, int i, StereoLanes& first, StereoLanes& second) noexcept
    {
        const auto l = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left + i)));
        const auto r = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right + i)));
        const auto both = _mm_unpacklo_ps (l, r); // L0 R0 L1 R1
        first = { both };
        second = { _mm_movehl_ps (both, both) };
    }

    /** Frames i and i + 1, each kept to within limit as withinLimit does. */
    static void loadFramesWithinLimit (const float* left, const float* right, int i, StereoLanes limit, StereoLanes& first, StereoLanes& second) noexcept
    {
        loadFrames (left, right, i, first, second);
        const auto both = withinLimit ({ _mm_movelh_ps (first.v, second.v) }, limit).v;
        first = { both };
        second = { _mm_movehl_ps (both, both) };
    }

    /** Stores frames i and i + 1. */
    static void storeFrames (float* left, float* right, int i, StereoLanes first, StereoLanes second) noexcept
    {
        const auto both = _mm_movelh_ps (first.v, second.v); // L0 R0 L1 R1
        const auto planar = _mm_shuffle_ps (both, both, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i), planar);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), planar);
    }

    /** Stores the left lanes of frames i and i + 1. */
    static void storeLeftFrames (float* left, int i, StereoLanes first, StereoLanes second) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i), _mm_unpacklo_ps (first.v, second.v));
    }

    /** The two lanes from / to two neighbouring floats. */
    static StereoLanes loadPair (const float* p) noexcept { return { _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))) }; }
    void storePair (float* p) const noexcept { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (v)); }

    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    friend StereoLanes operator+ (StereoLanes a, StereoLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend StereoLanes operator- (StereoLanes a, StereoLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend StereoLanes operator* (StereoLanes a, StereoLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend StereoLanes operator/ (StereoLanes a, StereoLanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    static StereoLanes abs (StereoLanes a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

    /** The smaller / larger per lane; b where either is NaN. */
    static StereoLanes min (StereoLanes a, StereoLanes b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static StereoLanes max (StereoLanes a, StereoLanes b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    static StereoLanes greater (StereoLanes a, StereoLanes b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    static StereoLanes greaterOrEqual (StereoLanes a, StereoLanes b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    static StereoLanes lessOrEqual (StereoLanes a, StereoLanes b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    static StereoLanes equal (StereoLanes a, StereoLanes b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }

    /** Per lane: mask ? ifTrue : ifFalse. */
    static StereoLanes select (StereoLanes mask, StereoLanes ifTrue, StereoLanes ifFalse) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, ifTrue.v), _mm_andnot_ps (mask.v, ifFalse.v)) };
    }

    /** Per lane: mask ? x : 0. */
    static StereoLanes selectOrZero (StereoLanes mask, StereoLanes x) noexcept { return { _mm_and_ps (mask.v, x.v) }; }

    /** True when the mask is set in either / both channels' lanes. */
    static bool any (StereoLanes mask) noexcept { return (_mm_movemask_ps (mask.v) & 3) != 0; }
    static bool all (StereoLanes mask) noexcept { return (_mm_movemask_ps (mask.v) & 3) == 3; }

    /** The mask as bits: 1 for the left channel's lane, 2 for the right one's. */
    static int bits (StereoLanes mask) noexcept { return _mm_movemask_ps (mask.v) & 3; }

#else
    float l, r;

    static StereoLanes broadcast (float x) noexcept { return { x, x }; }
    static StereoLanes make (float left, float right) noexcept { return { left, right }; }
    static StereoLanes load (const float* left, const float* right, int i) noexcept { return { left[i], right[i] }; }

    void store (float* left, float* right, int i) const noexcept
    {
        left[i] = l;
        right[i] = r;
    }

    static void loadFrames (const float* left, const float* right, int i, StereoLanes& first, StereoLanes& second) noexcept
    {
        first = load (left, right, i);
        second = load (left, right, i + 1);
    }

    static void loadFramesWithinLimit (const float* left, const float* right, int i, StereoLanes limit, StereoLanes& first, StereoLanes& second) noexcept
    {
        first = withinLimit (load (left, right, i), limit);
        second = withinLimit (load (left, right, i + 1), limit);
    }

    static void storeFrames (float* left, float* right, int i, StereoLanes first, StereoLanes second) noexcept
    {
        first.store (left, right, i);
        second.store (left, right, i + 1);
    }

    static void storeLeftFrames (float* left, int i, StereoLanes first, StereoLanes second) noexcept
    {
        left[i] = first.l;
        left[i + 1] = second.l;
    }

    static StereoLanes loadPair (const float* p) noexcept { return { p[0], p[1] }; }

    void storePair (float* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }

    float left() const noexcept { return l; }
    float right() const noexcept { return r; }

    friend StereoLanes operator+ (StereoLanes a, StereoLanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoLanes operator- (StereoLanes a, StereoLanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoLanes operator* (StereoLanes a, StereoLanes b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend StereoLanes operator/ (StereoLanes a, StereoLanes b) noexcept { return { a.l / b.l, a.r / b.r }; }

    static StereoLanes abs (StereoLanes a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }
    static StereoLanes min (StereoLanes a, StereoLanes b) noexcept { return { a.l < b.l ? a.l : b.l, a.r < b.r ? a.r : b.r }; }
    static StereoLanes max (StereoLanes a, StereoLanes b) noexcept { return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r }; }

    // Masks are 1 (set) or 0.
    static StereoLanes greater (StereoLanes a, StereoLanes b) noexcept { return { a.l > b.l ? 1.0f : 0.0f, a.r > b.r ? 1.0f : 0.0f }; }
    static StereoLanes greaterOrEqual (StereoLanes a, StereoLanes b) noexcept { return { a.l >= b.l ? 1.0f : 0.0f, a.r >= b.r ? 1.0f : 0.0f }; }
    static StereoLanes lessOrEqual (StereoLanes a, StereoLanes b) noexcept { return { a.l <= b.l ? 1.0f : 0.0f, a.r <= b.r ? 1.0f : 0.0f }; }
    static StereoLanes equal (StereoLanes a, StereoLanes b) noexcept { return { a.l == b.l ? 1.0f : 0.0f, a.r == b.r ? 1.0f : 0.0f }; }

    static StereoLanes select (StereoLanes mask, StereoLanes ifTrue, StereoLanes ifFalse) noexcept
    {
        return { mask.l != 0.0f ? ifTrue.l : ifFalse.l, mask.r != 0.0f ? ifTrue.r : ifFalse.r };
    }

    static StereoLanes selectOrZero (StereoLanes mask, StereoLanes x) noexcept { return select (mask, x, broadcast (0.0f)); }
    static bool any (StereoLanes mask) noexcept { return mask.l != 0.0f || mask.r != 0.0f; }
    static bool all (StereoLanes mask) noexcept { return mask.l != 0.0f && mask.r != 0.0f; }
    static int bits (StereoLanes mask) noexcept { return (mask.l != 0.0f ? 1 : 0) | (mask.r != 0.0f ? 2 : 0); }

#endif

    /** x where its magnitude is within limit, else 0 (also for NaN and infinities). */
    static StereoLanes withinLimit (StereoLanes x, StereoLanes limit) noexcept
    {
        return selectOrZero (lessOrEqual (abs (x), limit), x);
    }
};

#if TQFX_STEREO_LANES_SSE
/** Four-lane logarithm and power of two for loops without a recurrence. */
namespace simd
{
/** log2 of positive normal numbers, to within a few units in the last place. */
inline __m128 log2 (__m128 x) noexcept
{
    // x = m 2^e with m in [sqrt 0.5, sqrt 2); ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172.
    const auto bits = _mm_castps_si128 (x);
    auto e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
    const auto big = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
    m = _mm_or_ps (_mm_and_ps (big, _mm_mul_ps (m, _mm_set1_ps (0.5f))), _mm_andnot_ps (big, m));
    e = _mm_sub_epi32 (e, _mm_castps_si128 (big)); // the mask is -1 where m was halved

    const auto one = _mm_set1_ps (1.0f);
    const auto s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const auto s2 = _mm_mul_ps (s, s);
    auto p = _mm_add_ps (_mm_mul_ps (s2, _mm_set1_ps (1.0f / 9.0f)), _mm_set1_ps (1.0f / 7.0f));
    p = _mm_add_ps (_mm_mul_ps (s2, p), _mm_set1_ps (1.0f / 5.0f));
    p = _mm_add_ps (_mm_mul_ps (s2, p), _mm_set1_ps (1.0f / 3.0f));
    p = _mm_add_ps (_mm_mul_ps (s2, p), one);
    const auto log2m = _mm_mul_ps (_mm_mul_ps (s, p), _mm_set1_ps (2.0f / 0.69314718056f));
    return _mm_add_ps (_mm_cvtepi32_ps (e), log2m);
}

/** 2^x to within a few units in the last place for x from -126 to 127; 0 below -126. */
inline __m128 exp2 (__m128 x) noexcept
{
    const auto t = _mm_min_ps (x, _mm_set1_ps (127.0f));
    const auto n = _mm_cvtps_epi32 (_mm_max_ps (t, _mm_set1_ps (-126.0f)));
    const auto f = _mm_sub_ps (t, _mm_cvtepi32_ps (n)); // -0.5 to 0.5 (below -126 it does not matter)

    // 2^f = e^(f ln 2), Taylor to the seventh power: within 5e-9.
    constexpr float ln2 = 0.69314718056f;
    auto p = _mm_add_ps (_mm_mul_ps (f, _mm_set1_ps (ln2 * ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 5040.0f)),
                         _mm_set1_ps (ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 720.0f));
    p = _mm_add_ps (_mm_mul_ps (f, p), _mm_set1_ps (ln2 * ln2 * ln2 * ln2 * ln2 / 120.0f));
    p = _mm_add_ps (_mm_mul_ps (f, p), _mm_set1_ps (ln2 * ln2 * ln2 * ln2 / 24.0f));
    p = _mm_add_ps (_mm_mul_ps (f, p), _mm_set1_ps (ln2 * ln2 * ln2 / 6.0f));
    p = _mm_add_ps (_mm_mul_ps (f, p), _mm_set1_ps (ln2 * ln2 / 2.0f));
    p = _mm_add_ps (_mm_mul_ps (f, p), _mm_set1_ps (ln2));
    p = _mm_add_ps (_mm_mul_ps (f, p), _mm_set1_ps (1.0f));

    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    return _mm_and_ps (_mm_cmpge_ps (x, _mm_set1_ps (-126.0f)), _mm_mul_ps (p, scale));
}
} // namespace simd
#endif
} // namespace tqfx
