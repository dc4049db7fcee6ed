#include "FFTKit.h"

#include <fftw3.h>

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
struct Setup
{
    int n = 0;
    fftwf_plan forwardPlan = nullptr;  // n reals -> n/2 + 1 complex in the work area
    fftwf_plan backwardPlan = nullptr; // n/2 + 1 complex in the work area -> n reals
};

namespace
{
// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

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

// The work area: the complex half spectrum (n + 2 floats, rounded up to n + 4), then room for
// one array of n floats that stands in for a caller's array the plans cannot run on.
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

// Interleaved pairs -> split real/imaginary blocks.
void deinterleave (const float* in, float* re, float* im, int count)
{
    int i = 0;
#if TQCONV_KIT_SSE
    for (; i + 8 <= count; i += 8)
    {
        const __m128 a = _mm_loadu_ps (in + 2 * i), b = _mm_loadu_ps (in + 2 * i + 4);
        const __m128 c = _mm_loadu_ps (in + 2 * i + 8), d = _mm_loadu_ps (in + 2 * i + 12);
        _mm_storeu_ps (re + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (re + i + 4, _mm_shuffle_ps (c, d, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (im + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        _mm_storeu_ps (im + i + 4, _mm_shuffle_ps (c, d, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; i < count; ++i)
    {
        re[i] = in[2 * i];
        im[i] = in[2 * i + 1];
    }
}

using ConvolveFunction = void (*) (const float*, const float*, float*, float, int);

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
} // namespace

namespace
{
// Plans of both directions on arrays aligned as ours, so they run on any 16-byte aligned arrays
// later; null when FFTW cannot plan them with these flags.
Setup* makeSetup (int n, unsigned flags)
{
    if (n < minimumSize || n > maximumSize || (n & (n - 1)) != 0)
        return nullptr;

    auto* signal = static_cast<float*> (alignedMalloc ((size_t) n * sizeof (float)));
    auto* spectrum = static_cast<float*> (alignedMalloc (getWorkSize (n) * sizeof (float)));
    Setup* setup = nullptr;

    if (signal != nullptr && spectrum != nullptr)
    {
        std::lock_guard<std::mutex> planning (plannerLock());
        auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum);
        const auto forward = fftwf_plan_dft_r2c_1d (n, signal, complexSpectrum, flags);
        const auto backward = fftwf_plan_dft_c2r_1d (n, complexSpectrum, signal, flags);

        if (forward != nullptr && backward != nullptr)
            setup = new Setup { n, forward, backward };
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
    return setup;
}
} // namespace

Setup* createSetup (int n)
{
    return makeSetup (n, FFTW_MEASURE);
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
    std::string text;

    if (auto* exported = fftwf_export_wisdom_to_string())
    {
        text = exported;
        fftwf_free (exported);
    }

    return text;
}

void destroySetup (Setup* setup)
{
    if (setup == nullptr)
        return;

    {
        std::lock_guard<std::mutex> planning (plannerLock());
        fftwf_destroy_plan (setup->forwardPlan);
        fftwf_destroy_plan (setup->backwardPlan);
    }

    delete setup;
}

int getSize (const Setup& setup)
{
    return setup.n;
}

void transformUnordered (const Setup& setup, const float* input, float* output, float* work, Direction direction)
{
    const int n = setup.n;
    const int h = n / 2;
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (work);

    if (direction == Direction::forward)
    {
        auto* signal = const_cast<float*> (input); // r2c out of place leaves its input alone

        if (! isSimdAligned (signal))
        {
            signal = stagingArea (work, n);
            std::memcpy (signal, input, (size_t) n * sizeof (float));
        }

        fftwf_execute_dft_r2c (setup.forwardPlan, signal, complexSpectrum);

        // The imaginary parts of DC and Nyquist are zero: Nyquist's real part takes the slot that
        // DC's imaginary part would have.
        deinterleave (work, output, output + h, h);
        output[h] = work[n];
    }
    else
    {
        interleave (input, input + h, work, h);
        work[1] = 0.0f;
        work[n] = input[h];
        work[n + 1] = 0.0f;

        auto* signal = isSimdAligned (output) ? output : stagingArea (work, n);
        fftwf_execute_dft_c2r (setup.backwardPlan, complexSpectrum, signal);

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
