#include <rider/OmbrelAudioProcessor.h>
#include <rider/Rider.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

// The rider processor's and the rider node's processBlock at 48 kHz, next to a bare loop doing the
// same per-sample work (follower, target gain, gate, clamp, smoothing, gain, history snapshot) with
// no lock, parameter reads or coefficient set-up: the limit to compare against. All report ns per
// sample.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int sourceLength = 48000;

float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

// One second of tone bursts stepping between -40 and -6 dBFS, with short gaps.
const juce::AudioBuffer<float>& source()
{
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b (2, sourceLength);
        for (int i = 0; i < sourceLength; ++i)
        {
            const auto burst = i / 4800;
            const auto amplitude = (i % 4800) < 4000 ? gainOf (-40.0f + 34.0f * (float) (burst % 5) / 4.0f) : 0.0f;
            const auto x = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate);
            b.setSample (0, i, x);
            b.setSample (1, i, 0.9f * x);
        }
        return b;
    }();
    return buffer;
}

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Each iteration runs the one-second source through the processing in blocks, in place; only
// the processing is timed.
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto blockSize = (int) state.range (0);
    juce::AudioBuffer<float> work (2, sourceLength);
    double seconds = 0.0;
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        work.makeCopyOf (source(), true);
        const auto start = std::chrono::steady_clock::now();

        for (int position = 0; position + blockSize <= sourceLength; position += blockSize)
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, position, blockSize);
            process (block);
            samples += blockSize;
        }

        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    state.counters["ns_per_sample"] = samples > 0 ? seconds * 1.0e9 / (double) samples : 0.0;
}

void riderNode (benchmark::State& state)
{
    tqfx::Rider rider;
    rider.prepareToPlay (sampleRate, (int) state.range (0));
    setPlain (*rider.targetLevel, gainOf (-12.0f));
    setPlain (*rider.minGain, gainOf (-6.0f));
    setPlain (*rider.maxGain, gainOf (6.0f));
    setPlain (*rider.gateThreshold, gainOf (-27.47f));
    setPlain (*rider.gateAction, 1.0f);
    setPlain (*rider.pfRelease, 21.665f);
    setPlain (*rider.speed, 167.877f);
    juce::MidiBuffer midi;

    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { rider.processBlock (block, midi); });
}

// The whole plug-in processor: input meter, rider, output gain and mappers in the graph.
void ombrelProcessor (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    OmbrelAudioProcessor processor;
    processor.initialise();
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.reset();
    juce::MidiBuffer midi;

    runBlocks (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

void bareRiderLoop (benchmark::State& state)
{
    struct Entry
    {
        juce::int64 time;
        float level, gain;
    };

    const auto coefficient = [] (double ms) { return (float) std::exp (-std::log (2.0) / (ms / 1000.0 * sampleRate)); };
    const auto target = gainOf (-12.0f), lo = gainOf (-6.0f), hi = gainOf (6.0f), threshold = gainOf (-27.47f);
    const auto e = coefficient (21.665), f = coefficient (167.877);
    const int interval = 256;
    std::vector<Entry> history ((size_t) (20.0 * sampleRate / interval) + 10, Entry { -1, 0.0f, 0.0f });

    float level = 0.0f, gain = 1.0f;
    juce::int64 counter = 0;
    int writeIndex = 0;
    Entry pending { interval, 0.0f, 0.0f };

    runBlocks (state, [&] (juce::AudioBuffer<float>& block)
               {
                   auto* left = block.getWritePointer (0);
                   auto* right = block.getWritePointer (1);

                   for (int i = 0; i < block.getNumSamples(); ++i)
                   {
                       auto m = std::max (std::abs (left[i]), std::abs (right[i]));
                       if (level > m)
                           m = m + (level - m) * e;
                       level = m;

                       auto g = m >= threshold ? target / m : 1.0f;
                       g = g < lo ? lo : (g > hi ? hi : g);
                       g = g + (gain - g) * f;
                       gain = g;

                       left[i] *= g;
                       right[i] *= g;

                       ++counter;
                       pending.level = std::max (m, pending.level);
                       pending.gain = g;
                       if (counter >= pending.time)
                       {
                           writeIndex = (writeIndex + 1) % (int) history.size();
                           history[(size_t) writeIndex] = pending;
                           pending = { counter + interval, 0.0f, 0.0f };
                       }
                   }
               });
}
} // namespace

BENCHMARK (ombrelProcessor)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (riderNode)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareRiderLoop)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
