// The convolution engine with 2 s and 6 s stereo responses at 48 kHz, host blocks and partitions of
// 128 and 512, on a speech-like input, a fresh block of it every call. Every benchmark runs its
// contenders side by side, taking turns: the engine with one worker (w1) and two workers (w2), the
// engine in its single-thread mode (single), and zita-convolver (zita) set to the same latency (its
// smallest partition is the block size) with FFTW planned by measuring, its threads at the normal
// priority like the engine's workers.
//
// BM_ConvolutionPaced/<seconds>/<block>: each contender fed like an audio device (one block per
// period) for 4 x 3 s, the feeding thread at a real-time priority where the system allows it
// (realtime_priority 1). Counters: cpu_<contender>, CPU seconds of the whole process (audio thread
// and workers) per second of audio; late_<contender>, output blocks not finished when due (zita:
// cycles its levels finished late); p99_us_<contender>, the 99th percentile wall-clock time of the
// feeding thread per block, and p99_ratio_<contender> against a quarter of the block period (goal:
// below 1); busy_w2, the engine's lock tries that found the lock taken; recomputed_w2, late blocks
// the audio thread summed itself.
//
// BM_ConvolutionOffline/<seconds>/<block>: the same contenders rendering as fast as they can (zita
// waits for its levels in every cycle), 3 x 4 s each. Counters: us_per_block_<contender> and
// cpu_<contender>.
//
// BM_ConvolutionLowerBound/<seconds>/<block>: the least CPU uniform partitions of the block size can
// take with the kit's transform and multiply-accumulate rates: per partition and channel one
// forward and one inverse transform and one multiply-accumulate per response partition.
//
// BM_ConvolutionSizeChange/<block>: 2 s response, 2 workers, 1024 to <block> while the audio runs
// unpaced on another thread: how long setBlockSize takes, the longest audio block meanwhile and the
// blocks that came out silent (goal: none).
//
// BM_ConvolutionSizeChangePaced, BM_ConvolutionLateBlocks and BM_ConvolutionKeepUp (below, with
// their counters): the audio thread's time per block at the pace of a device around a size change,
// in steady state at small partitions, and the tail length per worker count at which the workers
// fall behind.
#include <CpuClock.h>
#include <SpeechLikeSignal.h>

#include <tqconv/ConvolutionEngine.h>
#include <tqconv/FFTKit.h>

#include <benchmark/benchmark.h>

#if QELO_HAVE_ZITA_CONVOLVER
#include <zita-convolver.h>
#endif

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tqconv;

namespace
{
constexpr double sampleRate = 48000.0;

using Clock = std::chrono::steady_clock;

// Decaying noise, a different sequence per channel; one per length.
const juce::AudioBuffer<float>& response (int seconds)
{
    static std::map<int, juce::AudioBuffer<float>> made;
    auto found = made.find (seconds);

    if (found == made.end())
    {
        const int length = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> h (2, length);
        std::mt19937 rng ((unsigned) seconds);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                h.setSample (c, i, 0.1f * dist (rng) * std::exp (-6.9f * (float) i / (float) length));
        found = made.emplace (seconds, std::move (h)).first;
    }

    return found->second;
}

const juce::AudioBuffer<float>& speech()
{
    static const auto signal = makeSpeechLikeSignal (sampleRate, 20.0);
    return signal;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) (p * (double) (values.size() - 1))];
}

//==============================================================================
struct Contender
{
    virtual ~Contender() = default;
    virtual void process (const float* const* in, float* const* out, int n) = 0;
    virtual int getLateBlocks() const = 0;
};

struct EngineContender : Contender
{
    EngineContender (int workers, int seconds, int blockSize)
        : engine (workers)
    {
        engine.addImpulseResponse (std::make_unique<ImpulseResponse> (response (seconds)));
        engine.setBlockSize (blockSize);
    }

    void process (const float* const* in, float* const* out, int n) override { engine.process (in, out, n); }
    int getLateBlocks() const override { return engine.getLateBlockCount(); }

    ConvolutionEngine engine;
};

#if QELO_HAVE_ZITA_CONVOLVER
struct ZitaContender : Contender
{
    // sync: every cycle waits for the levels the library runs on its threads (offline use).
    ZitaContender (int seconds, int blockSize, bool waitForLevels)
        : sync (waitForLevels)
    {
        auto& h = response (seconds);
        const auto length = (uint32_t) h.getNumSamples();
        convolver.set_options (Convproc::OPT_FFTW_MEASURE);
        ok = convolver.configure (2, 2, length, (uint32_t) blockSize, (uint32_t) blockSize, Convproc::MAXPART, 0.5f) == 0;

        for (int c = 0; c < 2 && ok; ++c)
            ok = convolver.impdata_create ((uint32_t) c, (uint32_t) c, 1, const_cast<float*> (h.getReadPointer (c)), 0, (int32_t) length) == 0;

        ok = ok && convolver.start_process (0, SCHED_OTHER) == 0;
    }

    ~ZitaContender() override
    {
        convolver.stop_process();
        while (! convolver.check_stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        convolver.cleanup();
    }

    void process (const float* const* in, float* const* out, int n) override
    {
        for (int c = 0; c < 2; ++c)
            std::copy (in[c], in[c] + n, convolver.inpdata ((uint32_t) c));

        if ((convolver.process (sync) & Convproc::FL_LATE) != 0)
            ++late;

        for (int c = 0; c < 2; ++c)
            std::copy (convolver.outdata ((uint32_t) c), convolver.outdata ((uint32_t) c) + n, out[c]);
    }

    int getLateBlocks() const override { return late; }

    Convproc convolver;
    bool sync = false, ok = false;
    int late = 0;
};
#endif

// One stream of blocks through a contender: its own place in the input.
struct Stream
{
    explicit Stream (int blockSize)
        : output (2, blockSize)
    {
    }

    void next (Contender& contender, int blockSize)
    {
        const auto& source = speech();
        if (position + blockSize > source.getNumSamples())
            position = 0;
        const float* in[2] = { source.getReadPointer (0, position), source.getReadPointer (1, position) };
        contender.process (in, output.getArrayOfWritePointers(), blockSize);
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
    std::vector<double> blockMicros;
};

// Calls process for the given audio time, paced one block per device period or as fast as it goes.
void run (Stream& stream, Contender& contender, int blockSize, double seconds, bool paced, Tally& tally)
{
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto t0 = Clock::now();
        stream.next (contender, blockSize);
        tally.blockMicros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());

        if (paced)
            std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (period * (b + 1)));
    }

    tally.cpu += cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    tally.wall += std::chrono::duration<double> (Clock::now() - start).count();
    tally.audio += numBlocks * blockSize / sampleRate;
    tally.blocks += numBlocks;
}

// Past the response's length flat out, so that every partition holds signal; then half a second at
// the device's pace, in which an engine works off what its workers left behind while it ran flat
// out (its first blocks at the pace are late otherwise: steady state starts after that).
void warmUp (Stream& stream, Contender& contender, int blockSize, double responseSeconds)
{
    Tally ignored;
    run (stream, contender, blockSize, responseSeconds + 0.5, false, ignored);
    run (stream, contender, blockSize, 0.5, true, ignored);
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

// The contenders of one benchmark, each with its stream and tally.
struct Field
{
    Field (int seconds, int blockSize, bool offline)
    {
        add ("w1", std::make_unique<EngineContender> (1, seconds, blockSize), blockSize);
        add ("w2", std::make_unique<EngineContender> (2, seconds, blockSize), blockSize);
        add ("single", std::make_unique<EngineContender> (0, seconds, blockSize), blockSize);
#if QELO_HAVE_ZITA_CONVOLVER
        auto zita = std::make_unique<ZitaContender> (seconds, blockSize, offline);
        if (zita->ok)
            add ("zita", std::move (zita), blockSize);
#else
        juce::ignoreUnused (offline);
#endif

        for (auto& entry : entries)
        {
            warmUp (*entry.stream, *entry.contender, blockSize, seconds);
            entry.lateBefore = entry.contender->getLateBlocks();
        }
    }

    void add (const char* name, std::unique_ptr<Contender> contender, int blockSize)
    {
        entries.push_back ({ name, std::move (contender), std::make_unique<Stream> (blockSize), {}, 0 });
    }

    // Rounds in turn, each round starting with another contender.
    void race (int rounds, double secondsPerRound, int blockSize, bool paced)
    {
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < entries.size(); ++i)
            {
                auto& entry = entries[(i + (size_t) r) % entries.size()];
                run (*entry.stream, *entry.contender, blockSize, secondsPerRound, paced, entry.tally);
            }
    }

    struct Entry
    {
        std::string name;
        std::unique_ptr<Contender> contender;
        std::unique_ptr<Stream> stream;
        Tally tally;
        int lateBefore = 0;
    };

    ConvolutionEngine& engine (const char* name)
    {
        for (auto& entry : entries)
            if (entry.name == name)
                return static_cast<EngineContender&> (*entry.contender).engine;
        jassertfalse;
        return static_cast<EngineContender&> (*entries.front().contender).engine;
    }

    std::vector<Entry> entries;
};
//==============================================================================
// The audio thread's time per host block, fed one block per period, and what the late-block path
// cost it.
struct BlockTimes
{
    std::vector<double> micros, lateMicros; // every block; the blocks that met a late output block
    int late = 0, recomputed = 0;

    void report (benchmark::State& state, const std::string& prefix, int hostBlock) const
    {
        const double period = 1e6 * hostBlock / sampleRate;
        state.counters[prefix + "median_us"] = percentile (micros, 0.5);
        state.counters[prefix + "p90_us"] = percentile (micros, 0.9);
        state.counters[prefix + "p99_ratio"] = percentile (micros, 0.99) / (0.25 * period);
        state.counters[prefix + "max_ratio"] = percentile (micros, 1.0) / period;
        state.counters[prefix + "late"] = late;
        state.counters[prefix + "recomputed"] = recomputed;
        state.counters[prefix + "late_median_us"] = percentile (lateMicros, 0.5);
        state.counters[prefix + "late_max_us"] = percentile (lateMicros, 1.0);
    }
};

struct EngineFeed : Contender
{
    explicit EngineFeed (ConvolutionEngine& e)
        : engine (e)
    {
    }

    void process (const float* const* in, float* const* out, int n) override { engine.process (in, out, n); }
    int getLateBlocks() const override { return engine.getLateBlockCount(); }

    ConvolutionEngine& engine;
};

// Feeds the engine for the given audio time at the pace of a device, or, with stop set, until
// stop() says so.
void pace (ConvolutionEngine& engine, Stream& stream, int hostBlock, double seconds, BlockTimes& times,
           const std::function<bool()>& stop = nullptr)
{
    EngineFeed feed (engine);
    const auto period = std::chrono::duration<double> (hostBlock / sampleRate);
    const auto start = Clock::now();
    const int lateBefore = engine.getLateBlockCount(), recomputedBefore = engine.getRecomputedBlockCount();

    for (int b = 0; stop ? ! stop() : b < (int) (seconds * sampleRate / hostBlock); ++b)
    {
        const int late = engine.getLateBlockCount();
        const auto t0 = Clock::now();
        stream.next (feed, hostBlock);
        const double micros = std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
        times.micros.push_back (micros);
        if (engine.getLateBlockCount() != late)
            times.lateMicros.push_back (micros);
        std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (period * (b + 1)));
    }

    times.late += engine.getLateBlockCount() - lateBefore;
    times.recomputed += engine.getRecomputedBlockCount() - recomputedBefore;
}
// An engine with a response of responseSeconds, warmed up, then fed for the given time at the pace
// of a device.
BlockTimes paceSteadyState (int workers, int responseSeconds, int blockSize, double seconds)
{
    EngineContender contender (workers, responseSeconds, blockSize);
    Stream stream (blockSize);
    warmUp (stream, contender, blockSize, responseSeconds);

    BlockTimes times;
    const DeviceThreadPriority priority;
    pace (contender.engine, stream, blockSize, seconds, times);
    return times;
}
} // namespace

// BM_ConvolutionSizeChangePaced/<seconds>/<from>/<to>: two workers, host blocks of <from> samples
// at the pace of a device; one second of steady state, then setBlockSize (<to>) on another thread.
// Counters for the blocks while it runs (during_) and for the response's length and a second after
// it returned (after_): p99 audio-thread time per block against a quarter period (goal below 1), the
// longest against the whole period, late and re-summed blocks, and the time of the late blocks.
static void BM_ConvolutionSizeChangePaced (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const int from = (int) state.range (1);
    const int to = (int) state.range (2);

    for (auto _ : state)
    {
        EngineContender contender (2, seconds, from);
        auto& engine = contender.engine;
        Stream stream (from);
        warmUp (stream, contender, from, seconds);

        BlockTimes steady, during, after;
        double setMillis = 0.0;

        {
            const DeviceThreadPriority priority;
            pace (engine, stream, from, 1.0, steady);

            std::atomic<bool> done { false };
            std::thread other ([&]
                               {
                                   const auto t0 = Clock::now();
                                   engine.setBlockSize (to);
                                   setMillis = std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
                                   done = true; });
            pace (engine, stream, from, 0.0, during, [&]
                  { return done.load(); });
            other.join();
            pace (engine, stream, from, seconds + 1.0, after);
        }

        state.SetIterationTime (setMillis / 1000.0);
        state.counters["set_ms"] = setMillis;
        steady.report (state, "steady_", from);
        during.report (state, "during_", from);
        after.report (state, "after_", from);
    }
}

// BM_ConvolutionLateBlocks/<seconds>/<block>/<workers>: steady state, partitions and host blocks of
// <block>, 20 s at the pace of a device: the audio thread's p99 and longest time per block against
// the period, the late and re-summed blocks, and what a late block cost it.
static void BM_ConvolutionLateBlocks (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const int workers = (int) state.range (2);

    for (auto _ : state)
    {
        const auto times = paceSteadyState (workers, seconds, blockSize, 20.0);
        state.SetIterationTime (20.0);
        times.report (state, "", blockSize);
    }
}

static void BM_ConvolutionPaced (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const int blockSize = (int) state.range (1);

    for (auto _ : state)
    {
        Field field (seconds, blockSize, false);
        const int busyBefore = field.engine ("w2").getBusyLockCount();
        const int recomputedBefore = field.engine ("w2").getRecomputedBlockCount();

        {
            const DeviceThreadPriority priority;
            state.counters["realtime_priority"] = priority.applied ? 1 : 0;
            field.race (4, 3.0, blockSize, true);
        }

        const double quarterPeriod = 0.25e6 * blockSize / sampleRate;
        double wall = 0.0;

        for (auto& entry : field.entries)
        {
            const auto& t = entry.tally;
            const double p99 = percentile (t.blockMicros, 0.99);
            state.counters["cpu_" + entry.name] = t.cpu / t.audio;
            state.counters["late_" + entry.name] = entry.contender->getLateBlocks() - entry.lateBefore;
            state.counters["p99_us_" + entry.name] = p99;
            state.counters["p99_ratio_" + entry.name] = p99 / quarterPeriod;
            wall += t.wall;
        }

        state.counters["busy_w2"] = field.engine ("w2").getBusyLockCount() - busyBefore;
        state.counters["recomputed_w2"] = field.engine ("w2").getRecomputedBlockCount() - recomputedBefore;
        state.SetIterationTime (wall);
    }
}

static void BM_ConvolutionOffline (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const int blockSize = (int) state.range (1);

    for (auto _ : state)
    {
        Field field (seconds, blockSize, true);
        field.race (3, 4.0, blockSize, false);
        double wall = 0.0;

        for (auto& entry : field.entries)
        {
            const auto& t = entry.tally;
            state.counters["us_per_block_" + entry.name] = 1e6 * t.wall / (double) t.blocks;
            state.counters["cpu_" + entry.name] = t.cpu / t.audio;
            wall += t.wall;
        }

        state.SetIterationTime (wall);
    }
}

static void BM_ConvolutionLowerBound (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const int k = ImpulseResponse::sizeIndexForBlockSize (blockSize);
    const int n = 1 << k, points = 2 * n;
    const int partitions = ((int) (seconds * sampleRate) + n - 1) / n; // head and tail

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
            fft.forward (k + 1, source.getReadPointer (0, (p * n) % (source.getNumSamples() - points)), spectra[(size_t) p].data);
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
        EngineContender contender (2, 2, 1024);
        auto& engine = contender.engine;
        Stream stream (blockSize);
        Tally ignored;
        run (stream, contender, blockSize, 2.5, false, ignored);

        std::atomic<bool> done { false };
        double setMillis = 0.0;
        std::thread other ([&]
                           {
                               const auto t0 = Clock::now();
                               engine.setBlockSize (blockSize);
                               setMillis = std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
                               done = true; });

        // Until a while after the change, so that the switch is among the blocks. The input never
        // falls to digital silence, so neither should the output.
        struct Watcher : Contender
        {
            explicit Watcher (ConvolutionEngine& e)
                : engine (e)
            {
            }

            void process (const float* const* in, float* const* out, int n) override
            {
                engine.process (in, out, n);
                if (juce::FloatVectorOperations::findMinAndMax (out[0], n) == juce::Range<float>())
                    ++silentBlocks;
            }

            int getLateBlocks() const override { return engine.getLateBlockCount(); }

            ConvolutionEngine& engine;
            int silentBlocks = 0;
        } watcher (engine);

        Tally tally;
        while (! done.load())
            run (stream, watcher, blockSize, 0.01, false, tally);
        run (stream, watcher, blockSize, 0.5, false, tally);
        other.join();

        state.SetIterationTime (setMillis / 1000.0);
        state.counters["set_ms"] = setMillis;
        state.counters["longest_block_us"] = percentile (tally.blockMicros, 1.0);
        state.counters["median_block_us"] = percentile (tally.blockMicros, 0.5);
        state.counters["silent_blocks"] = watcher.silentBlocks;
    }
}

// BM_ConvolutionKeepUp/<block>/<workers>: how long a tail the workers keep up with. Responses of 1,
// 2, 3, 4, 6 and 8 s in turn, partitions and host blocks of <block>, each paced for 4 s after its
// warm-up, up to the first length at which more than 1 % of the output blocks come due unfinished:
// longest_on_time_s is the longest response before it (0: not even 1 s), first_behind_s that length
// (0: none). At that length: late_per_s, p99_ratio and max_ratio (as above), recomputed.
//
// When the workers cannot keep up, their queue only grows, and every output block comes due with
// entries missing: the audio thread runs those itself, the due entries of queued jobs and of jobs
// workers hold, so the output stays exact while its own time per block grows towards the whole
// tail's work for a partition, and past the period once that is more than one core does in it.
static void BM_ConvolutionKeepUp (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int workers = (int) state.range (1);

    for (auto _ : state)
    {
        int longestOnTime = 0, firstBehind = 0;
        BlockTimes behind;

        for (int seconds : { 1, 2, 3, 4, 6, 8 })
        {
            const auto times = paceSteadyState (workers, seconds, blockSize, 4.0);

            if (times.late * 100 <= (int) times.micros.size())
            {
                longestOnTime = seconds;
                continue;
            }

            firstBehind = seconds;
            behind = times;
            break;
        }

        state.SetIterationTime (1.0);
        state.counters["longest_on_time_s"] = longestOnTime;
        state.counters["first_behind_s"] = firstBehind;
        state.counters["late_per_s"] = behind.late / 4.0;
        state.counters["recomputed"] = behind.recomputed;

        if (firstBehind > 0)
        {
            const double period = 1e6 * blockSize / sampleRate;
            state.counters["p99_ratio"] = percentile (behind.micros, 0.99) / (0.25 * period);
            state.counters["max_ratio"] = percentile (behind.micros, 1.0) / period;
        }
    }
}

BENCHMARK (BM_ConvolutionPaced)->Args ({ 2, 128 })->Args ({ 2, 512 })->Args ({ 6, 128 })->Args ({ 6, 512 })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_ConvolutionOffline)->Args ({ 2, 128 })->Args ({ 2, 512 })->Args ({ 6, 128 })->Args ({ 6, 512 })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_ConvolutionLowerBound)->Args ({ 2, 128 })->Args ({ 2, 512 })->Args ({ 6, 128 })->Args ({ 6, 512 })->Iterations (1)->UseManualTime();
BENCHMARK (BM_ConvolutionSizeChange)->Arg (64)->Arg (128)->Arg (512)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvolutionSizeChangePaced)->Args ({ 6, 128, 64 })->Args ({ 2, 64, 32 })->Args ({ 6, 64, 512 })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvolutionLateBlocks)->Args ({ 2, 32, 2 })->Args ({ 6, 64, 2 })->Args ({ 2, 32, 4 })->Args ({ 6, 64, 4 })->Args ({ 6, 128, 2 })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_ConvolutionKeepUp)->Args ({ 32, 1 })->Args ({ 32, 2 })->Args ({ 32, 4 })->Args ({ 64, 1 })->Args ({ 64, 2 })->Args ({ 64, 4 })->Iterations (1)->UseManualTime();
