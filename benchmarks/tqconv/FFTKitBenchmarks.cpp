// The FFT kit against FFTW.
//
// BM_FFTRoundTrip/k: forward then inverse transform of 2^k points through the kit's handle, in place
// as its users call it, next to FFTW's own real transforms (r2c and c2r) called directly on plans
// made with FFTW_MEASURE after the kit's setups, with whatever wisdom FFTW holds by then. Each round
// takes a fresh block of a speech-like signal and rescales every sample after the round trip; the
// two sides take turns batch by batch. Counters: kit_ns (figure), fftw_ns (baseline), ratio (goal:
// at most 1.1 for 64 to 32768 points); fftw_fresh_ns and ratio_fresh compare with plans FFTW
// measures with no wisdom at all, which differ from run to run by several per cent.
//
// BM_FFTSetupCacheFirstUse: what the first FFT handle of a process costs, planning all twelve sizes:
// with the wisdom the library keeps (first_use_ms) and where that wisdom does not fit and FFTW
// measures every size (measure_ms; largest_size_ms is the 65536-point share).
#include <SpeechLikeSignal.h>

#include <tqconv/AlignedFloatBuffer.h>
#include <tqconv/FFTEngine_pffft.h>
#include <tqconv/FFTEngine_pffft_Setups.h>
#include <tqconv/FFTKit.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace tqconv;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

const juce::AudioBuffer<float>& speech()
{
    static const auto signal = makeSpeechLikeSignal (48000.0, 6.0);
    return signal;
}

struct FFTWPlans
{
    FFTWPlans (int n, float* signal, fftwf_complex* spectrum)
    {
        forward = fftwf_plan_dft_r2c_1d (n, signal, spectrum, FFTW_MEASURE);
        backward = fftwf_plan_dft_c2r_1d (n, spectrum, signal, FFTW_MEASURE);
    }

    ~FFTWPlans()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (backward);
    }

    fftwf_plan forward = nullptr, backward = nullptr;
};

// FFTW plans measured afresh: the wisdom so far is set aside for the planning and restored after.
std::unique_ptr<FFTWPlans> measureAfresh (int n, float* signal, fftwf_complex* spectrum)
{
    const auto wisdom = fftkit::exportWisdom();
    fftwf_forget_wisdom();
    auto plans = std::make_unique<FFTWPlans> (n, signal, spectrum);
    fftkit::importWisdom (wisdom.c_str());
    return plans;
}
} // namespace

static void BM_FFTRoundTrip (benchmark::State& state)
{
    const int k = (int) state.range (0);
    const int n = 1 << k;
    const auto& source = speech();
    const int blocks = source.getNumSamples() / n;
    const float scale = 1.0f / (float) n;
    const int roundsPerBatch = std::max (4, 65536 / n);

    FFTEngine_pffft fft;
    AlignedFloatBuffer x, spectrum;
    x.resize ((size_t) n);
    spectrum.resize ((size_t) n + 4);
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*> (spectrum.data);
    const FFTWPlans same (n, x.data, complexSpectrum);
    const auto fresh = measureAfresh (n, x.data, complexSpectrum);
    int block = 0;

    const auto nextBlock = [&]
    {
        std::memcpy (x.data, source.getReadPointer (0, (block++ % blocks) * n), (size_t) n * sizeof (float));
    };

    const auto kitBatch = [&]
    {
        const auto start = Clock::now();
        for (int r = 0; r < roundsPerBatch; ++r)
        {
            nextBlock();
            fft.forward (k, x.data, x.data);
            fft.inverse (k, x.data, x.data);
            juce::FloatVectorOperations::multiply (x.data, scale, n);
            benchmark::DoNotOptimize (x.data);
            benchmark::ClobberMemory();
        }
        return secondsSince (start);
    };

    const auto fftwBatch = [&] (const FFTWPlans& plans)
    {
        const auto start = Clock::now();
        for (int r = 0; r < roundsPerBatch; ++r)
        {
            nextBlock();
            fftwf_execute_dft_r2c (plans.forward, x.data, complexSpectrum);
            fftwf_execute_dft_c2r (plans.backward, complexSpectrum, x.data);
            juce::FloatVectorOperations::multiply (x.data, scale, n);
            benchmark::DoNotOptimize (x.data);
            benchmark::ClobberMemory();
        }
        return secondsSince (start);
    };

    double kit = 0.0, fftw = 0.0, fftwFresh = 0.0;
    int turn = 0;

    for (auto _ : state)
    {
        // Who goes first changes every round, so neither side always finds the caches the other left.
        double tKit = 0.0, tFftw = 0.0, tFresh = 0.0;

        if ((turn++ & 1) == 0)
        {
            tKit = kitBatch();
            tFftw = fftwBatch (same);
            tFresh = fftwBatch (*fresh);
        }
        else
        {
            tFresh = fftwBatch (*fresh);
            tFftw = fftwBatch (same);
            tKit = kitBatch();
        }

        kit += tKit;
        fftw += tFftw;
        fftwFresh += tFresh;
        state.SetIterationTime (tKit);
    }

    const double rounds = (double) state.iterations() * roundsPerBatch;
    state.counters["n"] = n;
    state.counters["kit_ns"] = 1e9 * kit / rounds;
    state.counters["fftw_ns"] = 1e9 * fftw / rounds;
    state.counters["ratio"] = kit / fftw;
    state.counters["fftw_fresh_ns"] = 1e9 * fftwFresh / rounds;
    state.counters["ratio_fresh"] = kit / fftwFresh;
}

static void BM_FFTSetupCacheFirstUse (benchmark::State& state)
{
    for (auto _ : state)
    {
        // As in a fresh process: FFTW knows nothing yet.
        const auto wisdom = fftkit::exportWisdom();
        fftwf_forget_wisdom();

        auto start = Clock::now();
        auto setups = std::make_unique<FFTEngine_pffft_Setups>();
        const double firstUse = secondsSince (start);
        setups.reset();

        fftwf_forget_wisdom();
        double measure = 0.0, largest = 0.0;
        for (int n = fftkit::minimumSize; n <= fftkit::maximumSize; n *= 2)
        {
            start = Clock::now();
            fftkit::destroySetup (fftkit::createSetup (n));
            const double seconds = secondsSince (start);
            measure += seconds;
            if (n == fftkit::maximumSize)
                largest = seconds;
        }

        fftwf_forget_wisdom();
        fftkit::importWisdom (wisdom.c_str());

        state.SetIterationTime (firstUse);
        state.counters["first_use_ms"] = 1e3 * firstUse;
        state.counters["measure_ms"] = 1e3 * measure;
        state.counters["largest_size_ms"] = 1e3 * largest;
    }
}

// One spectrum multiply-accumulate of n points (n / 2 + 1 bins), all three spectra in L1.
static void BM_KitConvolveAccumulate (benchmark::State& state)
{
    const int k = (int) state.range (0);
    const int n = 1 << k;
    FFTEngine_pffft fft;
    AlignedFloatBuffer a, b, ab;
    for (auto* buffer : { &a, &b, &ab })
        buffer->resize ((size_t) n);
    fft.forward (k, speech().getReadPointer (0, 4800), a.data);
    fft.forward (k, speech().getReadPointer (1, 9600), b.data);
    juce::FloatVectorOperations::clear (ab.data, n);
    const auto& setup = *fft.getSetup (k);

    for (auto _ : state)
    {
        fftkit::convolveAccumulate (setup, a.data, b.data, ab.data, 1.0f);
        benchmark::DoNotOptimize (ab.data);
        benchmark::ClobberMemory();
    }

    state.counters["ns_per_point"] = benchmark::Counter ((double) n * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_FFTRoundTrip)->DenseRange (5, 16)->UseManualTime()->MinTime (0.3);
BENCHMARK (BM_FFTSetupCacheFirstUse)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_KitConvolveAccumulate)->DenseRange (5, 16);
