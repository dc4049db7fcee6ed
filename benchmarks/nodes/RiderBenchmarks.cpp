// The rider processor's and the rider node's processBlock at 48 kHz on speech-like blocks, next
// to a bare loop doing the same per-sample work (follower, target gain, gate, clamp, smoothing,
// gain, history snapshot) written the fast way, with no lock, parameter reads or coefficient
// set-up: the limit to compare against. items_per_second counts stereo frames.

#include <rider/OmbrelAudioProcessor.h>
#include <rider/Rider.h>

#include <benchmark/benchmark.h>

#include "SpeechLikeSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** Runs process (block) on a fresh speech-like block each iteration. */
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto blockSize = (int) state.range (0);
    SpeechLikeBlocks blocks (sampleRate, blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        auto& block = blocks.next();
        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The settings of both the node and the bare loop: the rider's own defaults with a 0dB gate.
constexpr float targetDb = -12.0f, minDb = -6.0f, maxDb = 6.0f, gateDb = -27.47f;
constexpr float followerMs = 21.665f, speedMs = 167.877f;

void riderNode (benchmark::State& state)
{
    tqfx::Rider rider;
    rider.prepareToPlay (sampleRate, (int) state.range (0));
    setPlain (*rider.targetLevel, gainOf (targetDb));
    setPlain (*rider.minGain, gainOf (minDb));
    setPlain (*rider.maxGain, gainOf (maxDb));
    setPlain (*rider.gateThreshold, gainOf (gateDb));
    setPlain (*rider.gateAction, 1.0f);
    setPlain (*rider.pfRelease, followerMs);
    setPlain (*rider.speed, speedMs);
    juce::MidiBuffer midi;

    runBlocks (state, [&] (juce::AudioBuffer<float>& block)
               { rider.processBlock (block, midi); });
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

    runBlocks (state, [&] (juce::AudioBuffer<float>& block)
               { processor.processBlock (block, midi); });
}

void bareRiderLoop (benchmark::State& state)
{
    struct Entry
    {
        juce::int64 time;
        float level, gain;
    };

    const auto coefficient = [] (double ms)
    { return (float) std::exp (-std::log (2.0) / (ms / 1000.0 * sampleRate)); };
    const auto target = gainOf (targetDb), lo = gainOf (minDb), hi = gainOf (maxDb), threshold = gainOf (gateDb);
    const auto e = coefficient (followerMs), f = coefficient (speedMs);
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
                   const auto size = (int) history.size();

                   for (int i = 0; i < block.getNumSamples(); ++i)
                   {
                       auto m = std::max (std::abs (left[i]), std::abs (right[i]));
                       m = std::max (m, m + (level - m) * e);
                       level = m;

                       auto g = m >= threshold ? target / m : 1.0f;
                       g = std::min (std::max (g, lo), hi);
                       g = g + (gain - g) * f;
                       gain = g;

                       left[i] *= g;
                       right[i] *= g;

                       ++counter;
                       pending.level = std::max (m, pending.level);
                       pending.gain = g;
                       if (counter >= pending.time)
                       {
                           if (++writeIndex == size)
                               writeIndex = 0;
                           history[(size_t) writeIndex] = pending;
                           pending = { counter + interval, 0.0f, 0.0f };
                       }
                   } });
}
} // namespace

BENCHMARK (ombrelProcessor)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (riderNode)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareRiderLoop)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
