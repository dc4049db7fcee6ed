#include "FFTKit.h"

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
#define TQCONV_KIT_SSE 1
#include <emmintrin.h>
#else
#define TQCONV_KIT_SSE 0
#endif

#if TQCONV_KIT_SSE && defined(__GNUC__)
#define TQCONV_KIT_AVX 1
#include <immintrin.h>
#else
#define TQCONV_KIT_AVX 0
#endif

namespace tqconv::fftkit
{
// A real transform of n points runs as FFTW's complex transform of n/2 points (sample pairs as
// complex values), which FFTW does faster than its own real transforms, and a pass of ours that
// splits the half-size spectrum into the real one, straight into internal order (and back).
struct Setup
{
    int n = 0;
    fftwf_plan forwardPlan = nullptr;  // n/2 complex (the signal) -> n/2 complex in the work area
    fftwf_plan backwardPlan = nullptr; // n/2 complex in the work area -> n/2 complex (the signal)
    float* twiddles = nullptr;         // -sin and -cos of 2 pi k / n for k = 0 to n/4, two blocks
};

namespace
{
// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Setups alive in this process (under the planner lock): FFTW's own memory may go only when none is.
int liveSetups = 0;

// FFTW runs a plan on new arrays only when they share the alignment of the ones it was made on
// (ours are 64-byte aligned): the address modulo FFTW's SIMD alignment must be zero. That
// alignment is FFTW's own; it is found once so that the test below stays inline.
std::uintptr_t simdAlignmentMask()
{
    alignas (64) static float probe[32];

    for (std::uintptr_t bytes = sizeof (float); bytes < 64; bytes *= 2)
        if (fftwf_alignment_of (probe + bytes / sizeof (float)) == 0)
            return bytes - 1;

    return 63;
}

const std::uintptr_t simdMask = simdAlignmentMask();

bool isSimdAligned (const float* p)
{
    return (reinterpret_cast<std::uintptr_t> (p) & simdMask) == 0;
}

// The work area: the half-size complex spectrum (n floats, room for n + 4), then room for one
// array of n floats that stands in for a caller's array the plans cannot run on.
float* stagingArea (float* work, int n)
{
    return work + n + 4;
}

// Split real/imaginary blocks -> interleaved pairs: out[2i] = re[i], out[2i + 1] = im[i].
void interleave (const float* re, const float* im, float* out, int count)
{
    int i = 0;
#if TQCONV_KIT_SSE
    for (; i + 8 <= count; i += 8)
    {
        const __m128 r0 = _mm_loadu_ps (re + i), r1 = _mm_loadu_ps (re + i + 4);
        const __m128 m0 = _mm_loadu_ps (im + i), m1 = _mm_loadu_ps (im + i + 4);
        _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (r0, m0));
        _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (r0, m0));
        _mm_storeu_ps (out + 2 * i + 8, _mm_unpacklo_ps (r1, m1));
        _mm_storeu_ps (out + 2 * i + 12, _mm_unpackhi_ps (r1, m1));
    }
#endif
    for (; i < count; ++i)
    {
        out[2 * i] = re[i];
        out[2 * i + 1] = im[i];
    }
}

using ConvolveFunction = void (*) (const float*, const float*, float*, float, int);
using SpectrumPass = void (*) (const Setup&, const float*, float*);

ConvolveFunction chooseConvolveFunction()
{
#if TQCONV_KIT_AVX
    if (detail::cpuHasAVX())
        return detail::convolveAccumulateAVX;
#endif
#if TQCONV_KIT_SSE
    return detail::convolveAccumulateSSE;
#else
    return detail::convolveAccumulateScalar;
#endif
}

SpectrumPass chooseSplitPass()
{
#if TQCONV_KIT_SSE
    return detail::splitHalfSpectrumSSE;
#else
    return detail::splitHalfSpectrumScalar;
#endif
}

SpectrumPass chooseJoinPass()
{
#if TQCONV_KIT_SSE
    return detail::joinHalfSpectrumSSE;
#else
    return detail::joinHalfSpectrumScalar;
#endif
}
} // namespace

namespace
{
// Floats of a setup's twiddle table: two blocks of n/4 + 1, each padded to n/4 + 4.
size_t getTwiddleSize (int n)
{
    return (size_t) (2 * (n / 4 + 4));
}

// Plans of both directions on arrays aligned as ours, so they run on any 16-byte aligned arrays
// later; null when FFTW cannot plan them with these flags.
Setup* makeSetup (int n, unsigned flags)
{
    if (n < minimumSize || n > maximumSize || (n & (n - 1)) != 0)
        return nullptr;

    const int quarter = n / 4;
    auto* signal = static_cast<float*> (alignedMalloc ((size_t) n * sizeof (float)));
    auto* spectrum = static_cast<float*> (alignedMalloc (getWorkSize (n) * sizeof (float)));
    auto* twiddles = static_cast<float*> (alignedMalloc (getTwiddleSize (n) * sizeof (float)));
    Setup* setup = nullptr;

    if (signal != nullptr && spectrum != nullptr && twiddles != nullptr)
    {
        auto* sines = twiddles;
        auto* cosines = twiddles + quarter + 4;
        constexpr double twoPi = 6.283185307179586476925;

        for (int k = 0; k <= quarter; ++k)
        {
            const double angle = twoPi * k / n;
            sines[k] = (float) -std::sin (angle);
            cosines[k] = (float) -std::cos (angle);
        }

        std::lock_guard<std::mutex> planning (plannerLock());
        auto* complexSignal = reinterpret_cast<fftwf_complex*> (signal);
        auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum);
        const auto forward = fftwf_plan_dft_1d (n / 2, complexSignal, complexSpectrum, FFTW_FORWARD, flags);
        const auto backward = fftwf_plan_dft_1d (n / 2, complexSpectrum, complexSignal, FFTW_BACKWARD, flags);

        if (forward != nullptr && backward != nullptr)
        {
            setup = new Setup { n, forward, backward, twiddles };
            twiddles = nullptr;
            ++liveSetups;
        }
        else
        {
            if (forward != nullptr)
                fftwf_destroy_plan (forward);
            if (backward != nullptr)
                fftwf_destroy_plan (backward);
        }
    }

    alignedFree (signal);
    alignedFree (spectrum);
    alignedFree (twiddles);
    return setup;
}
} // namespace

namespace
{
std::atomic<int> measuredSetups { 0 };

// What FFTW measured in this process, as wisdom text kept when FFTW's memory goes (under the
// planner lock). A static, so it goes when the module unloads.
std::string& measuredWisdom()
{
    static std::string text;
    return text;
}

std::string exportWisdomLocked()
{
    std::string text;

    if (auto* exported = fftwf_export_wisdom_to_string())
    {
        text = exported;
        fftwf_free (exported);
    }

    return text;
}
} // namespace

Setup* createSetup (int n)
{
    // Wisdom first: FFTW_WISDOM_ONLY plans nothing when FFTW lacks wisdom for the size, so the
    // measuring below is seen and counted.
    if (auto* setup = makeSetup (n, FFTW_MEASURE | FFTW_WISDOM_ONLY))
        return setup;

    auto* setup = makeSetup (n, FFTW_MEASURE);
    if (setup != nullptr)
        ++measuredSetups;
    return setup;
}

bool releaseFFTWIfUnused()
{
    std::lock_guard<std::mutex> planning (plannerLock());

    if (liveSetups != 0)
        return false;

    // Measuring takes up to seconds per size: what was measured outlives FFTW's memory, so a cache
    // made again (a host adding an instance after removing its last) measures nothing.
    if (measuredSetups.load() > 0)
        measuredWisdom() = exportWisdomLocked();

    fftwf_cleanup();
    return true;
}

bool importMeasuredWisdom()
{
    std::lock_guard<std::mutex> planning (plannerLock());
    const auto& text = measuredWisdom();
    return ! text.empty() && fftwf_import_wisdom_from_string (text.c_str()) != 0;
}

int getMeasuredSetupCount()
{
    return measuredSetups.load();
}

bool hasWisdomFor (int n)
{
    auto* setup = makeSetup (n, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    destroySetup (setup);
    return setup != nullptr;
}

bool importWisdom (const char* text)
{
    if (text == nullptr || *text == 0)
        return false;

    std::lock_guard<std::mutex> planning (plannerLock());
    return fftwf_import_wisdom_from_string (text) != 0;
}

std::string exportWisdom()
{
    std::lock_guard<std::mutex> planning (plannerLock());
    return exportWisdomLocked();
}

void destroySetup (Setup* setup)
{
    if (setup == nullptr)
        return;

    {
        std::lock_guard<std::mutex> planning (plannerLock());
        fftwf_destroy_plan (setup->forwardPlan);
        fftwf_destroy_plan (setup->backwardPlan);
        --liveSetups;
    }

    alignedFree (setup->twiddles);
    delete setup;
}

int getSize (const Setup& setup)
{
    return setup.n;
}

void transformUnordered (const Setup& setup, const float* input, float* output, float* work, Direction direction)
{
    static const SpectrumPass split = chooseSplitPass();
    static const SpectrumPass join = chooseJoinPass();

    const int n = setup.n;
    auto* halfSpectrum = reinterpret_cast<fftwf_complex*> (work);

    if (direction == Direction::forward)
    {
        auto* signal = const_cast<float*> (input); // an out-of-place complex plan leaves its input alone

        if (! isSimdAligned (signal))
        {
            signal = stagingArea (work, n);
            std::memcpy (signal, input, (size_t) n * sizeof (float));
        }

        fftwf_execute_dft (setup.forwardPlan, reinterpret_cast<fftwf_complex*> (signal), halfSpectrum);
        split (setup, work, output);
    }
    else
    {
        join (setup, input, work);

        auto* signal = isSimdAligned (output) ? output : stagingArea (work, n);
        fftwf_execute_dft (setup.backwardPlan, halfSpectrum, reinterpret_cast<fftwf_complex*> (signal));

        if (signal != output)
            std::memcpy (output, signal, (size_t) n * sizeof (float));
    }
}

void reorderToCanonical (const Setup& setup, const float* input, float* output)
{
    // Pair 0 comes out as (DC, Nyquist) because Nyquist sits in the first imaginary slot.
    const int h = setup.n / 2;
    interleave (input, input + h, output, h);
}

void convolveAccumulate (const Setup& setup, const float* a, const float* b, float* ab, float scaling)
{
    static const ConvolveFunction convolve = chooseConvolveFunction();

    // DC and Nyquist are real and share pair 0: compute them apart, then let the vector loop
    // treat pair 0 as an ordinary complex value and overwrite its result.
    const int h = setup.n / 2;
    const float dc = ab[0] + scaling * a[0] * b[0];
    const float nyquist = ab[h] + scaling * a[h] * b[h];

    convolve (a, b, ab, scaling, h);

    ab[0] = dc;
    ab[h] = nyquist;
}

void* alignedMalloc (size_t bytes)
{
    void* block = std::malloc (bytes + 64);

    if (block == nullptr)
        return nullptr;

    const auto aligned = (reinterpret_cast<std::uintptr_t> (block) + 64) & ~(std::uintptr_t) 63;
    auto* result = reinterpret_cast<void*> (aligned);
    static_cast<void**> (result)[-1] = block;
    return result;
}

void alignedFree (void* pointer)
{
    if (pointer != nullptr)
        std::free (static_cast<void**> (pointer)[-1]);
}

namespace detail
{
void forgetMeasuredWisdom()
{
    std::lock_guard<std::mutex> planning (plannerLock());
    measuredWisdom().clear();
    measuredWisdom().shrink_to_fit();
}

// z[j] = x[2j] + i x[2j + 1] has the half-size spectrum Z; with m = n/2 - k, S = Z[k] + conj (Z[m]),
// D = Z[k] - conj (Z[m]) and c = -i e^(-2 pi i k / n) = (-sin, -cos):
//   X[k] = (S + c D) / 2 and X[m] = conj (S - c D) / 2.
// Backward, from X: S = X[k] + conj (X[m]), D = X[k] - conj (X[m]) and 2 Z[k] = S + conj (c) D,
// 2 Z[m] = conj (S - conj (c) D), the factor 2 making the complex inverse of n/2 points scale as a
// real inverse of n points. The pairs k = 1 to n/4 cover every bin but 0 and n/2.
void splitHalfSpectrumScalar (const Setup& setup, const float* z, float* out)
{
    const int h = setup.n / 2;
    const float* sines = setup.twiddles;
    const float* cosines = setup.twiddles + h / 2 + 4;

    out[0] = z[0] + z[1];
    out[h] = z[0] - z[1];

    for (int k = 1; k <= h / 2; ++k)
    {
        const int m = h - k;
        const float sr = z[2 * k] + z[2 * m], si = z[2 * k + 1] - z[2 * m + 1];
        const float dr = z[2 * k] - z[2 * m], di = z[2 * k + 1] + z[2 * m + 1];
        const float tr = sines[k] * dr - cosines[k] * di;
        const float ti = sines[k] * di + cosines[k] * dr;
        out[k] = 0.5f * (sr + tr);
        out[h + k] = 0.5f * (si + ti);
        out[m] = 0.5f * (sr - tr);
        out[h + m] = 0.5f * (ti - si);
    }
}

void joinHalfSpectrumScalar (const Setup& setup, const float* in, float* z)
{
    const int h = setup.n / 2;
    const float* sines = setup.twiddles;
    const float* cosines = setup.twiddles + h / 2 + 4;

    z[0] = in[0] + in[h];
    z[1] = in[0] - in[h];

    for (int k = 1; k <= h / 2; ++k)
    {
        const int m = h - k;
        const float sr = in[k] + in[m], si = in[h + k] - in[h + m];
        const float dr = in[k] - in[m], di = in[h + k] + in[h + m];
        const float tr = sines[k] * dr + cosines[k] * di;
        const float ti = sines[k] * di - cosines[k] * dr;
        z[2 * k] = sr + tr;
        z[2 * k + 1] = si + ti;
        z[2 * m] = sr - tr;
        z[2 * m + 1] = ti - si;
    }
}

#if TQCONV_KIT_SSE
// Four pairs at a time: bins k to k + 3 come from the front, their partners m down from the back
// (read and written in reverse). n/4 is a multiple of 4 for every size, so no tail is left.
void splitHalfSpectrumSSE (const Setup& setup, const float* z, float* out)
{
    const int h = setup.n / 2;
    const float* sines = setup.twiddles;
    const float* cosines = setup.twiddles + h / 2 + 4;
    const __m128 half = _mm_set1_ps (0.5f);

    out[0] = z[0] + z[1];
    out[h] = z[0] - z[1];

    for (int k = 1; k <= h / 2; k += 4)
    {
        const int m = h - k - 3;
        const __m128 a01 = _mm_loadu_ps (z + 2 * k), a23 = _mm_loadu_ps (z + 2 * k + 4);
        const __m128 b01 = _mm_loadu_ps (z + 2 * m), b23 = _mm_loadu_ps (z + 2 * m + 4);
        const __m128 ar = _mm_shuffle_ps (a01, a23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 ai = _mm_shuffle_ps (a01, a23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 br = _mm_shuffle_ps (b23, b01, _MM_SHUFFLE (0, 2, 0, 2));
        const __m128 bi = _mm_shuffle_ps (b23, b01, _MM_SHUFFLE (1, 3, 1, 3));
        const __m128 sr = _mm_add_ps (ar, br), si = _mm_sub_ps (ai, bi);
        const __m128 dr = _mm_sub_ps (ar, br), di = _mm_add_ps (ai, bi);
        const __m128 wr = _mm_loadu_ps (sines + k), wi = _mm_loadu_ps (cosines + k);
        const __m128 tr = _mm_sub_ps (_mm_mul_ps (wr, dr), _mm_mul_ps (wi, di));
        const __m128 ti = _mm_add_ps (_mm_mul_ps (wr, di), _mm_mul_ps (wi, dr));
        _mm_storeu_ps (out + k, _mm_mul_ps (half, _mm_add_ps (sr, tr)));
        _mm_storeu_ps (out + h + k, _mm_mul_ps (half, _mm_add_ps (si, ti)));
        const __m128 xr = _mm_mul_ps (half, _mm_sub_ps (sr, tr));
        const __m128 xi = _mm_mul_ps (half, _mm_sub_ps (ti, si));
        _mm_storeu_ps (out + m, _mm_shuffle_ps (xr, xr, _MM_SHUFFLE (0, 1, 2, 3)));
        _mm_storeu_ps (out + h + m, _mm_shuffle_ps (xi, xi, _MM_SHUFFLE (0, 1, 2, 3)));
    }
}

void joinHalfSpectrumSSE (const Setup& setup, const float* in, float* z)
{
    const int h = setup.n / 2;
    const float* sines = setup.twiddles;
    const float* cosines = setup.twiddles + h / 2 + 4;

    z[0] = in[0] + in[h];
    z[1] = in[0] - in[h];

    for (int k = 1; k <= h / 2; k += 4)
    {
        const int m = h - k - 3;
        const __m128 ar = _mm_loadu_ps (in + k), ai = _mm_loadu_ps (in + h + k);
        __m128 br = _mm_loadu_ps (in + m), bi = _mm_loadu_ps (in + h + m);
        br = _mm_shuffle_ps (br, br, _MM_SHUFFLE (0, 1, 2, 3));
        bi = _mm_shuffle_ps (bi, bi, _MM_SHUFFLE (0, 1, 2, 3));
        const __m128 sr = _mm_add_ps (ar, br), si = _mm_sub_ps (ai, bi);
        const __m128 dr = _mm_sub_ps (ar, br), di = _mm_add_ps (ai, bi);
        const __m128 wr = _mm_loadu_ps (sines + k), wi = _mm_loadu_ps (cosines + k);
        const __m128 tr = _mm_add_ps (_mm_mul_ps (wr, dr), _mm_mul_ps (wi, di));
        const __m128 ti = _mm_sub_ps (_mm_mul_ps (wr, di), _mm_mul_ps (wi, dr));
        const __m128 zr = _mm_add_ps (sr, tr), zi = _mm_add_ps (si, ti);
        _mm_storeu_ps (z + 2 * k, _mm_unpacklo_ps (zr, zi));
        _mm_storeu_ps (z + 2 * k + 4, _mm_unpackhi_ps (zr, zi));
        __m128 yr = _mm_sub_ps (sr, tr), yi = _mm_sub_ps (ti, si);
        yr = _mm_shuffle_ps (yr, yr, _MM_SHUFFLE (0, 1, 2, 3));
        yi = _mm_shuffle_ps (yi, yi, _MM_SHUFFLE (0, 1, 2, 3));
        _mm_storeu_ps (z + 2 * m, _mm_unpacklo_ps (yr, yi));
        _mm_storeu_ps (z + 2 * m + 4, _mm_unpackhi_ps (yr, yi));
    }
}
#else
void splitHalfSpectrumSSE (const Setup& setup, const float* z, float* out)
{
    splitHalfSpectrumScalar (setup, z, out);
}

void joinHalfSpectrumSSE (const Setup& setup, const float* in, float* z)
{
    joinHalfSpectrumScalar (setup, in, z);
}
#endif

void convolveAccumulateScalar (const float* a, const float* b, float* ab, float scaling, int h)
{
    for (int i = 0; i < h; ++i)
    {
        const float ar = a[i] * scaling;
        const float ai = a[h + i] * scaling;
        const float br = b[i];
        const float bi = b[h + i];
        const float re = ab[i] + ar * br - ai * bi;
        const float im = ab[h + i] + ar * bi + ai * br;
        ab[i] = re;
        ab[h + i] = im;
    }
}

#if TQCONV_KIT_SSE
template <bool scaled>
static void convolveSSE (const float* a, const float* b, float* ab, float scaling, int h)
{
    const __m128 s = _mm_set1_ps (scaling);
    int i = 0;

    for (; i + 4 <= h; i += 4)
    {
        __m128 ar = _mm_loadu_ps (a + i);
        __m128 ai = _mm_loadu_ps (a + h + i);
        const __m128 br = _mm_loadu_ps (b + i);
        const __m128 bi = _mm_loadu_ps (b + h + i);

        if constexpr (scaled)
        {
            ar = _mm_mul_ps (ar, s);
            ai = _mm_mul_ps (ai, s);
        }

        const __m128 re = _mm_sub_ps (_mm_add_ps (_mm_loadu_ps (ab + i), _mm_mul_ps (ar, br)), _mm_mul_ps (ai, bi));
        const __m128 im = _mm_add_ps (_mm_add_ps (_mm_loadu_ps (ab + h + i), _mm_mul_ps (ar, bi)), _mm_mul_ps (ai, br));
        _mm_storeu_ps (ab + i, re);
        _mm_storeu_ps (ab + h + i, im);
    }

    for (; i < h; ++i)
    {
        const float ar = scaled ? a[i] * scaling : a[i];
        const float ai = scaled ? a[h + i] * scaling : a[h + i];
        const float re = ab[i] + ar * b[i] - ai * b[h + i];
        const float im = ab[h + i] + ar * b[h + i] + ai * b[i];
        ab[i] = re;
        ab[h + i] = im;
    }
}

void convolveAccumulateSSE (const float* a, const float* b, float* ab, float scaling, int h)
{
    if (scaling == 1.0f)
        convolveSSE<false> (a, b, ab, scaling, h);
    else
        convolveSSE<true> (a, b, ab, scaling, h);
}
#else
void convolveAccumulateSSE (const float* a, const float* b, float* ab, float scaling, int h)
{
    convolveAccumulateScalar (a, b, ab, scaling, h);
}
#endif

#if TQCONV_KIT_AVX
template <bool scaled>
__attribute__ ((target ("avx2,fma"))) static void convolveAVX (const float* a, const float* b, float* ab, float scaling, int h)
{
    const __m256 s = _mm256_set1_ps (scaling);

    for (int i = 0; i < h; i += 8)
    {
        __m256 ar = _mm256_loadu_ps (a + i);
        __m256 ai = _mm256_loadu_ps (a + h + i);
        const __m256 br = _mm256_loadu_ps (b + i);
        const __m256 bi = _mm256_loadu_ps (b + h + i);

        if constexpr (scaled)
        {
            ar = _mm256_mul_ps (ar, s);
            ai = _mm256_mul_ps (ai, s);
        }

        const __m256 re = _mm256_fnmadd_ps (ai, bi, _mm256_fmadd_ps (ar, br, _mm256_loadu_ps (ab + i)));
        const __m256 im = _mm256_fmadd_ps (ai, br, _mm256_fmadd_ps (ar, bi, _mm256_loadu_ps (ab + h + i)));
        _mm256_storeu_ps (ab + i, re);
        _mm256_storeu_ps (ab + h + i, im);
    }
}

__attribute__ ((target ("avx2,fma"))) void convolveAccumulateAVX (const float* a, const float* b, float* ab, float scaling, int h)
{
    if (h % 8 != 0)
        return convolveAccumulateSSE (a, b, ab, scaling, h);

    if (scaling == 1.0f)
        convolveAVX<false> (a, b, ab, scaling, h);
    else
        convolveAVX<true> (a, b, ab, scaling, h);
}

bool cpuHasAVX()
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#else
void convolveAccumulateAVX (const float* a, const float* b, float* ab, float scaling, int h)
{
    convolveAccumulateSSE (a, b, ab, scaling, h);
}

bool cpuHasAVX()
{
    return false;
}
#endif
} // namespace detail
} // namespace tqconv::fftkit
