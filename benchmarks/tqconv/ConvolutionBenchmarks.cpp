// A two-second stereo impulse response at 48 kHz (96,000 taps), host blocks of 128 and 512:
// the engine (workers included) next to juce::dsp::Convolution (uniform partitioning, the same
// block) and next to the lower bound that the kit's own transform and multiply-accumulate rates
// give for the work the method needs. Runs are paced like an audio device.
//
// Counters: cpu_x_realtime = CPU seconds of the whole process (every thread) per second of
// audio; p99_block_us and median_block_us = the audio thread's wall-clock time per host block
// (99th percentile, median); p99_block_cpu_us = the same in the audio thread's own CPU time, which
// a busy machine disturbs less; late_blocks = output blocks the audio thread had to finish itself.
#include <tqconv/ConvolutionEngine.h>
#include <tqconv/FFTKit.h>

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

using namespace tqconv;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int responseLength = 96000;
constexpr double secondsPerRun = 3.0;

juce::AudioBuffer<float> makeResponse()
{
    juce::AudioBuffer<float> h (2, responseLength);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < responseLength; ++i)
            h.setSample (c, i, dist (rng) * std::exp (-6.9f * (float) i / (float) responseLength));
    return h;
}

juce::AudioBuffer<float> makeInput (int length)
{
    juce::AudioBuffer<float> x (2, length);
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            x.setSample (c, i, dist (rng));
    return x;
}

double cpuSeconds (clockid_t clock)
{
    timespec ts {};
    clock_gettime (clock, &ts);
    return (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
}

double percentile (std::vector<double>& values, double p)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) (p * (double) (values.size() - 1))];
}

struct RunResult
{
    double cpuPerAudioSecond = 0.0;
    double p99BlockMicros = 0.0;
    double medianBlockMicros = 0.0;
    double p99BlockCpuMicros = 0.0;
};

// Calls process (in, out, n) for secondsPerRun of audio, one host block per device period.
template <typename Process>
RunResult runPaced (int blockSize, Process&& process)
{
    const int numBlocks = (int) (secondsPerRun * sampleRate / blockSize);
    auto input = makeInput (blockSize * 64);
    juce::AudioBuffer<float> output (2, blockSize);
    std::vector<double> blockMicros, blockCpuMicros;
    blockMicros.reserve ((size_t) numBlocks);
    blockCpuMicros.reserve ((size_t) numBlocks);

    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (int b = 0; b < numBlocks; ++b)
    {
        const int offset = (b % 64) * blockSize;
        const float* in[2] = { input.getReadPointer (0, offset), input.getReadPointer (1, offset) };
        float* out[2] = { output.getWritePointer (0), output.getWritePointer (1) };

        const double c0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        process (in, out, blockSize);
        const auto t1 = std::chrono::steady_clock::now();
        blockMicros.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
        blockCpuMicros.push_back (1e6 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - c0));
        benchmark::DoNotOptimize (output.getWritePointer (0)[0]);

        std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * (b + 1)));
    }

    RunResult result;
    result.cpuPerAudioSecond = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / (numBlocks * blockSize / sampleRate);
    result.p99BlockMicros = percentile (blockMicros, 0.99);
    result.medianBlockMicros = percentile (blockMicros, 0.5);
    result.p99BlockCpuMicros = percentile (blockCpuMicros, 0.99);
    return result;
}

void report (benchmark::State& state, const RunResult& result)
{
    state.SetIterationTime (secondsPerRun);
    state.counters["cpu_x_realtime"] = result.cpuPerAudioSecond;
    state.counters["p99_block_us"] = result.p99BlockMicros;
    state.counters["median_block_us"] = result.medianBlockMicros;
    state.counters["p99_block_cpu_us"] = result.p99BlockCpuMicros;
}

// Nanoseconds per call of fn, over enough calls to be steady.
template <typename Fn>
double nanosPerCall (Fn&& fn)
{
    for (int i = 0; i < 200; ++i)
        fn (i);
    const int calls = 20000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        fn (i);
    return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - t0).count() / calls;
}
} // namespace

static void BM_ConvolutionEngine (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int workers = (int) state.range (1);
    const auto h = makeResponse();

    for (auto _ : state)
    {
        ConvolutionEngine engine (workers);
        engine.addImpulseResponse (std::make_unique<ImpulseResponse> (h));
        engine.setBlockSize (blockSize);

        const auto result = runPaced (blockSize, [&] (const float* const* in, float* const* out, int n)
                                      { engine.process (in, out, n); });
        report (state, result);
        state.counters["late_blocks"] = engine.getLateBlockCount();
        state.counters["latency"] = engine.getLatencyInSamples();
    }
}

static void BM_JuceConvolution (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto h = makeResponse();

    for (auto _ : state)
    {
        juce::dsp::Convolution convolution; // uniform partitioning, partitions of the block size
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        convolution.loadImpulseResponse (juce::AudioBuffer<float> (h), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        juce::AudioBuffer<float> scratch (2, blockSize);
        const auto processBlock = [&] (const float* const* in, float* const* out, int n)
        {
            juce::FloatVectorOperations::copy (out[0], in[0], n);
            juce::FloatVectorOperations::copy (out[1], in[1], n);
            juce::dsp::AudioBlock<float> block (out, 2, (size_t) n);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        };

        // The response is loaded on a background thread and then cross-faded in: wait until an
        // impulse comes out as the response (after silence long enough to clear the last probe).
        bool loaded = false;
        for (int attempt = 0; attempt < 40 && ! loaded; ++attempt)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            for (int i = 0; i <= responseLength / blockSize; ++i)
            {
                scratch.clear();
                processBlock (scratch.getArrayOfReadPointers(), scratch.getArrayOfWritePointers(), blockSize);
            }
            scratch.clear();
            scratch.setSample (0, 0, 1.0f);
            processBlock (scratch.getArrayOfReadPointers(), scratch.getArrayOfWritePointers(), blockSize);
            loaded = std::abs (scratch.getSample (0, 5) - h.getSample (0, 5)) < 1e-4f
                     && std::abs (scratch.getSample (0, 0) - h.getSample (0, 0)) < 1e-4f;
        }
        if (! loaded)
        {
            state.SkipWithError ("juce::dsp::Convolution did not take the response");
            return;
        }

        const auto result = runPaced (blockSize, processBlock);
        report (state, result);
        state.counters["latency"] = convolution.getLatency();
    }
}

// The least CPU the method can take with the kit's rates measured hot in cache: per partition of
// N samples and per channel, one forward and two inverse 2N-point transforms (the window; the
// heads' sum and the output block completed) and one spectrum multiply-accumulate per partition of
// the response (head and tail). "_streaming" measures the multiply-accumulate running over as many
// distinct spectra and accumulators as the engine does, out of cache as there.
static void BM_LowerBound (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int k = ImpulseResponse::sizeIndexForBlockSize (blockSize);
    const int n = 1 << k, points = 2 * n;
    const int partitions = (responseLength + n - 1) / n; // head + tail

    for (auto _ : state)
    {
        FFTEngine_pffft fft;
        const auto& setup = *fft.getSetup (k + 1);
        std::vector<AlignedFloatBuffer> spectra ((size_t) partitions), accumulators ((size_t) partitions);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (auto* set : { &spectra, &accumulators })
            for (auto& s : *set)
            {
                s.resize ((size_t) points);
                for (int i = 0; i < points; ++i)
                    s.data[i] = dist (rng);
            }
        AlignedFloatBuffer x;
        x.resize ((size_t) points);
        for (int i = 0; i < points; ++i)
            x.data[i] = dist (rng);

        const double forward = nanosPerCall ([&] (int) { fft.forward (k + 1, spectra[0].data, accumulators[0].data); });
        const double inverse = nanosPerCall ([&] (int) { fft.inverse (k + 1, spectra[0].data, accumulators[0].data); });
        const double macHot = nanosPerCall ([&] (int) { fftkit::convolveAccumulate (setup, x.data, spectra[1].data, accumulators[1].data, 1.0f); });
        const double macStreaming = nanosPerCall ([&] (int i)
                                                  {
                                                      const auto p = (size_t) (i % partitions);
                                                      fftkit::convolveAccumulate (setup, x.data, spectra[p].data, accumulators[(p * 7) % (size_t) partitions].data, 1.0f);
                                                  });

        const double partitionsPerSecond = sampleRate / n;
        const auto bound = [&] (double mac) { return partitionsPerSecond * 2.0 * (forward + 2.0 * inverse + partitions * mac) * 1e-9; };

        state.SetIterationTime (1.0);
        state.counters["cpu_x_realtime"] = bound (macHot);
        state.counters["cpu_x_realtime_streaming"] = bound (macStreaming);
        state.counters["forward_ns"] = forward;
        state.counters["inverse_ns"] = inverse;
        state.counters["mac_ns"] = macHot;
        state.counters["mac_streaming_ns"] = macStreaming;
        state.counters["partitions"] = partitions;
    }
}

// One setBlockSize on a fresh engine (silent history) and one with a full history.
static void BM_SetBlockSize (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto h = makeResponse();
    const auto input = makeInput (responseLength + 4 * blockSize);

    for (auto _ : state)
    {
        ConvolutionEngine engine (2);
        engine.addImpulseResponse (std::make_unique<ImpulseResponse> (h));
        const auto t0 = std::chrono::steady_clock::now();
        engine.setBlockSize (blockSize);
        const auto t1 = std::chrono::steady_clock::now();
        for (int pos = 0; pos + blockSize <= input.getNumSamples(); pos += blockSize)
        {
            juce::AudioBuffer<float> out (2, blockSize);
            const float* in[2] = { input.getReadPointer (0, pos), input.getReadPointer (1, pos) };
            engine.process (in, out.getArrayOfWritePointers(), blockSize);
        }
        const auto t2 = std::chrono::steady_clock::now();
        engine.setBlockSize (blockSize / 2);
        const auto t3 = std::chrono::steady_clock::now();

        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
        state.counters["first_ms"] = std::chrono::duration<double, std::milli> (t1 - t0).count();
        state.counters["with_history_ms"] = std::chrono::duration<double, std::milli> (t3 - t2).count();
    }
}

// Everything on the calling thread (no workers) and no pacing, so the caches stay warm: the
// method's cost as computed, for comparison with the lower bound.
static void BM_ConvolutionEngineUnpaced (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto h = makeResponse();
    ConvolutionEngine engine (0);
    engine.addImpulseResponse (std::make_unique<ImpulseResponse> (h));
    engine.setBlockSize (blockSize);
    const auto input = makeInput (blockSize * 64);
    juce::AudioBuffer<float> output (2, blockSize);
    int b = 0;

    for (auto _ : state)
    {
        const int offset = (b++ % 64) * blockSize;
        const float* in[2] = { input.getReadPointer (0, offset), input.getReadPointer (1, offset) };
        engine.process (in, output.getArrayOfWritePointers(), blockSize);
    }

    state.counters["cpu_x_realtime"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_ConvolutionEngine)->Args ({ 128, 2 })->Args ({ 512, 2 })->Args ({ 128, 1 })->Args ({ 512, 1 })->Args ({ 128, 0 })->Args ({ 512, 0 })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_JuceConvolution)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_ConvolutionEngineUnpaced)->Arg (128)->Arg (512)->MinTime (2.0);
BENCHMARK (BM_LowerBound)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime();
BENCHMARK (BM_SetBlockSize)->Arg (64)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
