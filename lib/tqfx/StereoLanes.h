#pragma once

#include <cmath>
#include <cstring>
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
    filter or detector run for both channels with one instruction each. SSE2 where the target
    has it (the lanes above the second stay unused), plain floats elsewhere. */
struct StereoLanes
{
#if TQFX_STEREO_LANES_SSE
    __m128 v;

    static StereoLanes of (__m128 x) noexcept { return { x }; }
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

    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    friend StereoLanes operator+ (StereoLanes a, StereoLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend StereoLanes operator- (StereoLanes a, StereoLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend StereoLanes operator* (StereoLanes a, StereoLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    static StereoLanes abs (StereoLanes a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

    /** The larger of a and b per lane; b where either is NaN. */
    static StereoLanes max (StereoLanes a, StereoLanes b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    /** Per lane: a <= b ? ifTrue : ifFalse (false where either is NaN). */
    static StereoLanes selectLessOrEqual (StereoLanes a, StereoLanes b, StereoLanes ifTrue, StereoLanes ifFalse) noexcept
    {
        const auto mask = _mm_cmple_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (mask, ifTrue.v), _mm_andnot_ps (mask, ifFalse.v)) };
    }

    /** Per lane: a > b ? ifTrue : ifFalse (false where either is NaN). */
    static StereoLanes selectGreater (StereoLanes a, StereoLanes b, StereoLanes ifTrue, StereoLanes ifFalse) noexcept
    {
        const auto mask = _mm_cmpgt_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (mask, ifTrue.v), _mm_andnot_ps (mask, ifFalse.v)) };
    }

    /** The magnitude of b with the sign of a. */
    static StereoLanes withSignOf (StereoLanes a, StereoLanes b) noexcept
    {
        const auto sign = _mm_set1_ps (-0.0f);
        return { _mm_or_ps (_mm_and_ps (sign, a.v), _mm_andnot_ps (sign, b.v)) };
    }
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

    float left() const noexcept { return l; }
    float right() const noexcept { return r; }

    friend StereoLanes operator+ (StereoLanes a, StereoLanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoLanes operator- (StereoLanes a, StereoLanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoLanes operator* (StereoLanes a, StereoLanes b) noexcept { return { a.l * b.l, a.r * b.r }; }

    static StereoLanes abs (StereoLanes a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }

    static StereoLanes max (StereoLanes a, StereoLanes b) noexcept
    {
        return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r };
    }

    static StereoLanes selectLessOrEqual (StereoLanes a, StereoLanes b, StereoLanes ifTrue, StereoLanes ifFalse) noexcept
    {
        return { a.l <= b.l ? ifTrue.l : ifFalse.l, a.r <= b.r ? ifTrue.r : ifFalse.r };
    }

    static StereoLanes selectGreater (StereoLanes a, StereoLanes b, StereoLanes ifTrue, StereoLanes ifFalse) noexcept
    {
        return { a.l > b.l ? ifTrue.l : ifFalse.l, a.r > b.r ? ifTrue.r : ifFalse.r };
    }

    static StereoLanes withSignOf (StereoLanes a, StereoLanes b) noexcept
    {
        return { std::copysign (b.l, a.l), std::copysign (b.r, a.r) };
    }
#endif

    /** x where its magnitude is within limit, else 0 (also for NaN and infinities). */
    static StereoLanes withinLimit (StereoLanes x, StereoLanes limit) noexcept
    {
#if TQFX_STEREO_LANES_SSE
        return { _mm_and_ps (_mm_cmple_ps (abs (x).v, limit.v), x.v) };
#else
        return { std::abs (x.l) <= limit.l ? x.l : 0.0f, std::abs (x.r) <= limit.r ? x.r : 0.0f };
#endif
    }
};
} // namespace tqfx
