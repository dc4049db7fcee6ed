// The convolution engine with a two-second stereo response at 48 kHz (96,000 taps), host blocks
// and partitions of 128 and 512, on a speech-like input, a fresh block of it every call.
//
// BM_ConvolutionPaced/<block>: the engine with 2 workers and in its single-thread mode, each fed
// like an audio device (one block per period) for 30 s, the two taking turns every 5 s.
// Counters: cpu_workers (figure) and cpu_single (baseline), CPU seconds of the whole process per
// second of audio, and cpu_ratio (goal: at most 1.1); late_blocks with workers (goal: 0);
// p99_block_us, the audio thread's 99th percentile wall-clock time per block with workers, against
// quarter_period_us, and p99_ratio = p99_block_us / quarter_period_us (goal: below 1);
// p99_block_cpu_us is the same in the audio thread's own CPU time, which a busy machine disturbs less.
// The feeding thread runs at a real-time priority where the system allows it (realtime_priority 1).
//
// BM_ConvolutionOffline/<block>: an offline render (no pacing), with 2 workers and single-thread,
// taking turns. Counters: workers_us_per_block (figure), single_us_per_block (baseline),
// speed_ratio = workers / single (goal: at most 1.0); juce_us_per_block, the same render through
// juce::dsp::Convolution (uniform partitions of the block size), for comparison.
//
// BM_ConvolutionLowerBound/<block>: the least CPU the method can take with the kit's transform and
// multiply-accumulate rates: per partition and channel one forward and one inverse transform and one
// multiply-accumulate per response partition.
//
// BM_ConvolutionSizeChange/<block>: 1024 to <block> while the audio runs unpaced on another thread:
// how long setBlockSize takes, the longest audio block meanwhile and the blocks that came out
// silent (goal: none).
#include <SpeechLikeSignal.h>

#include <tqconv/ConvolutionEngine.h>
#include <tqconv/FFTKit.h>

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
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
constexpr int numWorkers = 2;

using Clock = std::chrono::steady_clock;

juce::AudioBuffer<float> makeResponse()
{
    juce::AudioBuffer<float> h (2, responseLength);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < responseLength; ++i)
            h.setSample (c, i, 0.1f * dist (rng) * std::exp (-6.9f * (float) i / (float) responseLength));
    return h;
}

const juce::AudioBuffer<float>& speech()
{
    static const auto signal = makeSpeechLikeSignal (sampleRate, 20.0);
    return signal;
}

double cpuSeconds (clockid_t clock)
{
    timespec ts {};
    clock_gettime (clock, &ts);
    return (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) (p * (double) (values.size() - 1))];
}

// One stream of blocks through a convolver: its own place in the input.
struct Stream
{
    Stream (int blockSize)
        : output (2, blockSize)
    {
    }

    template <typename Process>
    void next (Process&& process, int blockSize)
    {
        const auto& source = speech();
        if (position + blockSize > source.getNumSamples())
            position = 0;
        const float* in[2] = { source.getReadPointer (0, position), source.getReadPointer (1, position) };
        process (in, output.getArrayOfWritePointers(), blockSize);
        benchmark::DoNotOptimize (output.getWritePointer (0)[0]);
        position += blockSize;
    }

    juce::AudioBuffer<float> output;
    int position = 0;
};

struct Tally
{
    double cpu = 0.0, audio = 0.0, wall = 0.0;
    juce::int64 blocks = 0;
    std::vector<double> blockMicros, blockCpuMicros;
};

std::unique_ptr<ConvolutionEngine> makeEngine (int workers, int blockSize)
{
    auto engine = std::make_unique<ConvolutionEngine> (workers);
    engine->addImpulseResponse (std::make_unique<ImpulseResponse> (makeResponse()));
    engine->setBlockSize (blockSize);
    return engine;
}

// Calls process for the given audio time, paced one block per device period or as fast as it goes.
template <typename Process>
void run (Stream& stream, Process&& process, int blockSize, double seconds, bool paced, Tally& tally)
{
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (int b = 0; b < numBlocks; ++b)
    {
        const double c0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = Clock::now();
        stream.next (process, blockSize);
        tally.blockMicros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
        tally.blockCpuMicros.push_back (1e6 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - c0));

        if (paced)
            std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (period * (b + 1)));
    }

    tally.cpu += cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    tally.wall += std::chrono::duration<double> (Clock::now() - start).count();
    tally.audio += numBlocks * blockSize / sampleRate;
    tally.blocks += numBlocks;
}

template <typename Process>
void warmUp (Stream& stream, Process&& process, int blockSize)
{
    // Past the response's length, so that every partition holds signal.
    Tally ignored;
    run (stream, process, blockSize, 2.5, false, ignored);
}

// The calling thread at a real-time priority, as an audio device's thread runs, where the system
// allows it (the workers keep the normal priority they have in a host); restored when it goes.
struct DeviceThreadPriority
{
    DeviceThreadPriority()
    {
        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
        sched_param param {};
        param.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
        applied = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
    }

    ~DeviceThreadPriority()
    {
        if (applied)
            pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
    }

    int oldPolicy = SCHED_OTHER;
    sched_param oldParam {};
    bool applied = false;
};

auto processOf (ConvolutionEngine& engine)
{
    return [&engine] (const float* const* in, float* const* out, int n)
    { engine.process (in, out, n); };
}
} // namespace

static void BM_ConvolutionPaced (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr int rounds = 6;
    constexpr double secondsPerRound = 5.0;

    for (auto _ : state)
    {
        auto withWorkers = makeEngine (numWorkers, blockSize);
        auto single = makeEngine (0, blockSize);
        Stream workerStream (blockSize), singleStream (blockSize);
        warmUp (workerStream, processOf (*withWorkers), blockSize);
        warmUp (singleStream, processOf (*single), blockSize);
        const int lateBefore = withWorkers->getLateBlockCount();

        Tally workers, alone;
        {
            const DeviceThreadPriority priority;
            state.counters["realtime_priority"] = priority.applied ? 1 : 0;

            for (int r = 0; r < rounds; ++r)
            {
                run (workerStream, processOf (*withWorkers), blockSize, secondsPerRound, true, workers);
                run (singleStream, processOf (*single), blockSize, secondsPerRound, true, alone);
            }
        }

        const double quarterPeriod = 0.25e6 * blockSize / sampleRate;
        const double p99 = percentile (workers.blockMicros, 0.99);
        state.SetIterationTime (workers.wall);
        state.counters["cpu_workers"] = workers.cpu / workers.audio;
        state.counters["cpu_single"] = alone.cpu / alone.audio;
        state.counters["cpu_ratio"] = (workers.cpu / workers.audio) / (alone.cpu / alone.audio);
        state.counters["late_blocks"] = withWorkers->getLateBlockCount() - lateBefore;
        state.counters["p99_block_us"] = p99;
        state.counters["quarter_period_us"] = quarterPeriod;
        state.counters["p99_ratio"] = p99 / quarterPeriod;
        state.counters["p99_block_cpu_us"] = percentile (workers.blockCpuMicros, 0.99);
        state.counters["single_p99_block_us"] = percentile (alone.blockMicros, 0.99);
    }
}

static void BM_ConvolutionOffline (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr int rounds = 4;
    constexpr double secondsPerRound = 5.0;

    for (auto _ : state)
    {
        auto withWorkers = makeEngine (numWorkers, blockSize);
        auto single = makeEngine (0, blockSize);

        juce::dsp::Convolution convolution; // uniform partitions of the block size
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        convolution.loadImpulseResponse (makeResponse(), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        const auto juceProcess = [&convolution] (const float* const* in, float* const* out, int n)
        {
            juce::FloatVectorOperations::copy (out[0], in[0], n);
            juce::FloatVectorOperations::copy (out[1], in[1], n);
            juce::dsp::AudioBlock<float> block (out, 2, (size_t) n);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        };
        // JUCE loads the response on a background thread: give it time, then run past its length.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));

        Stream workerStream (blockSize), singleStream (blockSize), juceStream (blockSize);
        warmUp (workerStream, processOf (*withWorkers), blockSize);
        warmUp (singleStream, processOf (*single), blockSize);
        warmUp (juceStream, juceProcess, blockSize);

        Tally workers, alone, peer;
        for (int r = 0; r < rounds; ++r)
        {
            run (workerStream, processOf (*withWorkers), blockSize, secondsPerRound, false, workers);
            run (singleStream, processOf (*single), blockSize, secondsPerRound, false, alone);
            run (juceStream, juceProcess, blockSize, secondsPerRound, false, peer);
        }

        const auto perBlock = [] (const Tally& t)
        { return 1e6 * t.wall / (double) t.blocks; };
        state.SetIterationTime (workers.wall);
        state.counters["workers_us_per_block"] = perBlock (workers);
        state.counters["single_us_per_block"] = perBlock (alone);
        state.counters["speed_ratio"] = perBlock (workers) / perBlock (alone);
        state.counters["juce_us_per_block"] = perBlock (peer);
        state.counters["cpu_workers"] = workers.cpu / workers.audio;
        state.counters["cpu_single"] = alone.cpu / alone.audio;
    }
}

static void BM_ConvolutionLowerBound (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int k = ImpulseResponse::sizeIndexForBlockSize (blockSize);
    const int n = 1 << k, points = 2 * n;
    const int partitions = (responseLength + n - 1) / n; // head and tail

    for (auto _ : state)
    {
        FFTEngine_pffft fft;
        const auto& setup = *fft.getSetup (k + 1);
        std::vector<AlignedFloatBuffer> spectra ((size_t) partitions);
        AlignedFloatBuffer x, acc, scratch;
        for (auto* b : { &x, &acc, &scratch })
            b->resize ((size_t) points);
        const auto& source = speech();
        for (int p = 0; p < partitions; ++p)
        {
            spectra[(size_t) p].resize ((size_t) points);
            fft.forward (k + 1, source.getReadPointer (0, p * n), spectra[(size_t) p].data);
        }
        fft.forward (k + 1, source.getReadPointer (1, 4800), x.data);

        const auto nanosPerCall = [] (auto&& fn)
        {
            for (int i = 0; i < 100; ++i)
                fn (i);
            const int calls = 5000;
            const auto t0 = Clock::now();
            for (int i = 0; i < calls; ++i)
                fn (i);
            return std::chrono::duration<double, std::nano> (Clock::now() - t0).count() / calls;
        };

        const double forward = nanosPerCall ([&] (int i)
                                             { fft.forward (k + 1, source.getReadPointer (0, (i % 64) * n), scratch.data); });
        const double inverse = nanosPerCall ([&] (int i)
                                             { fft.inverse (k + 1, spectra[(size_t) (i % partitions)].data, scratch.data); });
        // Streaming over every partition's spectrum, as the engine does.
        const double mac = nanosPerCall ([&] (int i)
                                         { fftkit::convolveAccumulate (setup, x.data, spectra[(size_t) (i % partitions)].data, acc.data, 1.0f); });

        state.SetIterationTime (1.0);
        state.counters["cpu_x_realtime"] = sampleRate / n * 2.0 * (forward + inverse + partitions * mac) * 1e-9;
        state.counters["forward_ns"] = forward;
        state.counters["inverse_ns"] = inverse;
        state.counters["mac_ns"] = mac;
        state.counters["partitions"] = partitions;
    }
}

static void BM_ConvolutionSizeChange (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    for (auto _ : state)
    {
        auto engine = makeEngine (numWorkers, 1024);
        Stream stream (blockSize);
        warmUp (stream, processOf (*engine), blockSize);

        std::atomic<bool> done { false };
        double setMillis = 0.0;
        std::thread other ([&]
                           {
                               const auto t0 = Clock::now();
                               engine->setBlockSize (blockSize);
                               setMillis = std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
                               done = true; });

        // Until a while after the change, so that the switch is among the blocks. The input never
        // falls to digital silence, so neither should the output.
        int silentBlocks = 0;
        const auto processAndLook = [&] (const float* const* in, float* const* out, int n)
        {
            engine->process (in, out, n);
            if (juce::FloatVectorOperations::findMinAndMax (out[0], n) == juce::Range<float>())
                ++silentBlocks;
        };

        Tally tally;
        while (! done.load())
            run (stream, processAndLook, blockSize, 0.01, false, tally);
        run (stream, processAndLook, blockSize, 0.5, false, tally);
        other.join();

        state.SetIterationTime (setMillis / 1000.0);
        state.counters["set_ms"] = setMillis;
        state.counters["longest_block_us"] = percentile (tally.blockMicros, 1.0);
        state.counters["median_block_us"] = percentile (tally.blockMicros, 0.5);
        state.counters["silent_blocks"] = silentBlocks;
    }
}

BENCHMARK (BM_ConvolutionPaced)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_ConvolutionOffline)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_ConvolutionLowerBound)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime();
BENCHMARK (BM_ConvolutionSizeChange)->Arg (64)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
