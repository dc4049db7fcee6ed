#pragma once

#include "StereoLanes.h"

namespace tqfx
{
/** The two channels of one sample frame side by side in double precision, read from and written
    to float channels. A filter whose state is kept this way rounds its output once, to float,
    instead of feeding every rounding of its recurrence back through its poles: at low cutoffs the
    poles amplify that rounding by up to 90 dB. On SSE2 both channels fill one register, so a
    recurrence costs the same instructions as with floats.

    The same interface as StereoLanes, as far as the filters use it. */
struct StereoDoubleLanes
{
#if TQFX_STEREO_LANES_SSE
    __m128d v;

    static StereoDoubleLanes broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    static StereoDoubleLanes make (double left, double right) noexcept { return { _mm_setr_pd (left, right) }; }

    static StereoDoubleLanes load (const float* left, const float* right, int i) noexcept
    {
        return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i))) };
    }

    void store (float* left, float* right, int i) const noexcept
    {
        const auto f = _mm_cvtpd_ps (v);
        _mm_store_ss (left + i, f);
        _mm_store_ss (right + i, _mm_shuffle_ps (f, f, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    /** Frames i and i + 1. */
    static void loadFrames (const float* left, const float* right, int i, StereoDoubleLanes& first, StereoDoubleLanes& second) noexcept
    {
        split (loadBoth (left, right, i), first, second);
    }

    /** Frames i and i + 1, each kept to within limit as withinLimit does. */
    static void loadFramesWithinLimit (const float* left, const float* right, int i, float limit, StereoDoubleLanes& first, StereoDoubleLanes& second) noexcept
    {
        const auto both = loadBoth (left, right, i);
        const auto within = _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), both), _mm_set1_ps (limit));
        split (_mm_and_ps (within, both), first, second);
    }

    /** Stores frames i and i + 1. */
    static void storeFrames (float* left, float* right, int i, StereoDoubleLanes first, StereoDoubleLanes second) noexcept
    {
        const auto both = _mm_movelh_ps (_mm_cvtpd_ps (first.v), _mm_cvtpd_ps (second.v)); // L0 R0 L1 R1
        const auto planar = _mm_shuffle_ps (both, both, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i), planar);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), planar);
    }

    /** Stores the left lanes of frames i and i + 1. */
    static void storeLeftFrames (float* left, int i, StereoDoubleLanes first, StereoDoubleLanes second) noexcept
    {
        const auto both = _mm_cvtpd_ps (_mm_unpacklo_pd (first.v, second.v));
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i), both);
    }

    /** The two lanes from / to two neighbouring doubles. */
    static StereoDoubleLanes loadPair (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void storePair (double* p) const noexcept { _mm_storeu_pd (p, v); }

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend StereoDoubleLanes operator+ (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend StereoDoubleLanes operator- (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend StereoDoubleLanes operator* (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }

    static StereoDoubleLanes abs (StereoDoubleLanes a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
    static StereoDoubleLanes greater (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    static StereoDoubleLanes lessOrEqual (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }

    /** Per lane: mask ? x : 0. */
    static StereoDoubleLanes selectOrZero (StereoDoubleLanes mask, StereoDoubleLanes x) noexcept { return { _mm_and_pd (mask.v, x.v) }; }

    /** Per lane: the mask set in a or b. */
    static StereoDoubleLanes either (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { _mm_or_pd (a.v, b.v) }; }

    /** The mask as bits: 1 for the left channel's lane, 2 for the right one's. */
    static int bits (StereoDoubleLanes mask) noexcept { return _mm_movemask_pd (mask.v); }

    static __m128 loadBoth (const float* left, const float* right, int i) noexcept
    {
        const auto l = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left + i)));
        const auto r = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right + i)));
        return _mm_unpacklo_ps (l, r); // L0 R0 L1 R1
    }

    static void split (__m128 both, StereoDoubleLanes& first, StereoDoubleLanes& second) noexcept
    {
        first = { _mm_cvtps_pd (both) };
        second = { _mm_cvtps_pd (_mm_movehl_ps (both, both)) };
    }
#else
    double l, r;

    static StereoDoubleLanes broadcast (double x) noexcept { return { x, x }; }
    static StereoDoubleLanes make (double left, double right) noexcept { return { left, right }; }
    static StereoDoubleLanes load (const float* left, const float* right, int i) noexcept { return { left[i], right[i] }; }

    void store (float* left, float* right, int i) const noexcept
    {
        left[i] = (float) l;
        right[i] = (float) r;
    }

    static void loadFrames (const float* left, const float* right, int i, StereoDoubleLanes& first, StereoDoubleLanes& second) noexcept
    {
        first = load (left, right, i);
        second = load (left, right, i + 1);
    }

    static void loadFramesWithinLimit (const float* left, const float* right, int i, float limit, StereoDoubleLanes& first, StereoDoubleLanes& second) noexcept
    {
        const auto bound = broadcast (limit);
        first = withinLimit (load (left, right, i), bound);
        second = withinLimit (load (left, right, i + 1), bound);
    }

    static void storeFrames (float* left, float* right, int i, StereoDoubleLanes first, StereoDoubleLanes second) noexcept
    {
        first.store (left, right, i);
        second.store (left, right, i + 1);
    }

    static void storeLeftFrames (float* left, int i, StereoDoubleLanes first, StereoDoubleLanes second) noexcept
    {
        left[i] = (float) first.l;
        left[i + 1] = (float) second.l;
    }

    static StereoDoubleLanes loadPair (const double* p) noexcept { return { p[0], p[1] }; }

    void storePair (double* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }

    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend StereoDoubleLanes operator+ (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoDoubleLanes operator- (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoDoubleLanes operator* (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { a.l * b.l, a.r * b.r }; }

    static StereoDoubleLanes abs (StereoDoubleLanes a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }

    // Masks are 1 (set) or 0.
    static StereoDoubleLanes greater (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { a.l > b.l ? 1.0 : 0.0, a.r > b.r ? 1.0 : 0.0 }; }
    static StereoDoubleLanes lessOrEqual (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { a.l <= b.l ? 1.0 : 0.0, a.r <= b.r ? 1.0 : 0.0 }; }
    static StereoDoubleLanes selectOrZero (StereoDoubleLanes mask, StereoDoubleLanes x) noexcept { return { mask.l != 0.0 ? x.l : 0.0, mask.r != 0.0 ? x.r : 0.0 }; }
    static StereoDoubleLanes either (StereoDoubleLanes a, StereoDoubleLanes b) noexcept { return { a.l != 0.0 || b.l != 0.0 ? 1.0 : 0.0, a.r != 0.0 || b.r != 0.0 ? 1.0 : 0.0 }; }
    static int bits (StereoDoubleLanes mask) noexcept { return (mask.l != 0.0 ? 1 : 0) | (mask.r != 0.0 ? 2 : 0); }
#endif

    /** x where its magnitude is within limit, else 0 (also for NaN and infinities). */
    static StereoDoubleLanes withinLimit (StereoDoubleLanes x, StereoDoubleLanes limit) noexcept
    {
        return selectOrZero (lessOrEqual (abs (x), limit), x);
    }
};
} // namespace tqfx
