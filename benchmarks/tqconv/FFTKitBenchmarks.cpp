// The FFT kit against FFTW called directly, per size: the ratio is the layer's overhead
// (its all-zero check and the reordering into split real/imaginary blocks).
#include <tqconv/AlignedFloatBuffer.h>
#include <tqconv/FFTEngine_pffft.h>
#include <tqconv/FFTKit.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

using namespace tqconv;

namespace
{
void fillRandom (float* x, size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
        x[i] = dist (rng);
}

void setTransformCounters (benchmark::State& state, int n)
{
    state.SetItemsProcessed (state.iterations());
    state.counters["n"] = n;
    state.counters["ns_per_point"] = benchmark::Counter ((double) n * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Forward then inverse through the kit's handle, in place, as its users call it.
static void BM_KitForwardInverse (benchmark::State& state)
{
    const int k = (int) state.range (0);
    const int n = 1 << k;
    FFTEngine_pffft fft;
    AlignedFloatBuffer x;
    x.resize ((size_t) n);
    fillRandom (x.data, (size_t) n, 1u);
    const float scale = 1.0f / (float) n;

    for (auto _ : state)
    {
        fft.forward (k, x.data, x.data);
        fft.inverse (k, x.data, x.data);
        x.data[0] *= scale; // keeps the values bounded without a pass over the block
        benchmark::DoNotOptimize (x.data);
        benchmark::ClobberMemory();
    }

    setTransformCounters (state, n);
}

// FFTW's r2c and c2r, planned the way the kit plans them, called directly.
static void BM_FFTWForwardInverse (benchmark::State& state)
{
    const int k = (int) state.range (0);
    const int n = 1 << k;
    AlignedFloatBuffer x, spectrum;
    x.resize ((size_t) n);
    spectrum.resize ((size_t) n + 2);
    fillRandom (x.data, (size_t) n, 1u);
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum.data);
    const auto forward = fftwf_plan_dft_r2c_1d (n, x.data, complexSpectrum, FFTW_ESTIMATE);
    const auto backward = fftwf_plan_dft_c2r_1d (n, complexSpectrum, x.data, FFTW_ESTIMATE);
    const float scale = 1.0f / (float) n;

    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (backward);
        x.data[0] *= scale;
        benchmark::DoNotOptimize (x.data);
        benchmark::ClobberMemory();
    }

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (backward);
    setTransformCounters (state, n);
}

// One spectrum multiply-accumulate of n points (n / 2 + 1 bins), all three spectra in L1.
static void BM_KitConvolveAccumulate (benchmark::State& state)
{
    const int k = (int) state.range (0);
    const int n = 1 << k;
    FFTEngine_pffft fft;
    AlignedFloatBuffer a, b, ab;
    a.resize ((size_t) n);
    b.resize ((size_t) n);
    ab.resize ((size_t) n);
    fillRandom (a.data, (size_t) n, 1u);
    fillRandom (b.data, (size_t) n, 2u);
    fillRandom (ab.data, (size_t) n, 3u);
    const auto& setup = *fft.getSetup (k);

    for (auto _ : state)
    {
        fftkit::convolveAccumulate (setup, a.data, b.data, ab.data, 1.0f);
        benchmark::DoNotOptimize (ab.data);
        benchmark::ClobberMemory();
    }

    setTransformCounters (state, n);
}

BENCHMARK (BM_KitForwardInverse)->DenseRange (5, 16);
BENCHMARK (BM_FFTWForwardInverse)->DenseRange (5, 16);
BENCHMARK (BM_KitConvolveAccumulate)->DenseRange (5, 16);
