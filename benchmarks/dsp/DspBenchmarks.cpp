// The filter and compressor nodes on speech-like blocks, each next to the same arithmetic written
// the fast way with nothing around it (the limit), and next to JUCE's scalar filter or a plain
// scalar loop (where we came from). Arguments: sample rate, block size. Frames are stereo sample
// frames; items_per_second counts them.

#include <tqfx/Compressor.h>
#include <tqfx/IIRFilter.h>

#include <benchmark/benchmark.h>

#include "BareIIRCascade.h"
#include "BareStereoFilters.h"
#include "SpeechLikeSignal.h"

#include <cmath>

namespace
{
// convertTo0to1 maps a value in the parameter's own units to the normalised value that
// setValueNotifyingHost takes.
void setParameter (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs process (buffer) on a fresh speech-like block each iteration. */
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    // range (0) is the sample rate and range (1) the block size, the pairs that rateAndBlockSizes
    // registers.
    const auto blockSize = (int) state.range (1);
    SpeechLikeBlocks blocks ((double) state.range (0), blockSize);
    // Denormals are flushed for the whole timed loop, alike for every variant.
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        auto& block = blocks.next();
        process (block);
        // Keeps the processed block observable, so the processing is not optimised away.
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Items are stereo frames, one block per iteration.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Prepares the node at the benchmark's rate and block size, then times processBlock with an empty
// MIDI buffer.
void runNode (benchmark::State& state, juce::AudioProcessor& node)
{
    node.prepareToPlay ((double) state.range (0), (int) state.range (1));
    juce::MidiBuffer midi;
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { node.processBlock (buffer, midi); });
}

using CoefficientList = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>;

// One peak section at 1 kHz and Q 2, with +6 dB passed as a linear gain of about 1.995.
CoefficientList peakDesign (double rate)
{
    CoefficientList sections;
    sections.add (juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 1000.0f, 2.0f, std::pow (10.0f, 6.0f / 20.0f)));
    return sections;
}

CoefficientList butterworthDesign (double rate)
{
    // Eighth order at 80 Hz, that is 48 dB per octave, matching the node's slope and cutoff set
    // below.
    return juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (80.0f, rate, 8);
}

// The compressor's settings here: attack and release 10 ms, follower 50 ms, -20 dB, 4:1, knee 6 dB.
BareStereoCompressor bareCompressor (double rate) { return { rate, 10.0f, 10.0f, 50.0f, -20.0f, 4.0f, 6.0f, 0.0f }; }
} // namespace

//==============================================================================
static void PeakBand_Node (benchmark::State& state)
{
    // Gain and Q match peakDesign.
    tqfx::IIRFilter filter (tqfx::IIRFilter::peak, true);
    setParameter (filter.gain, 6.0f);
    setParameter (filter.q, 2.0f);
    runNode (state, filter);
}

static void PeakBand_Bare (benchmark::State& state)
{
    BareStereoCascade bare (peakDesign ((double) state.range (0)));
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { bare.process (buffer); });
}

static void PeakBand_JuceScalar (benchmark::State& state)
{
    BareIIRCascade bare (peakDesign ((double) state.range (0)));
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { bare.process (buffer); });
}

static void ButterworthHighPass48_Node (benchmark::State& state)
{
    tqfx::IIRFilter filter (tqfx::IIRFilter::highPassButterworth, true);
    setParameter (filter.slope, 48.0f);
    setParameter (filter.cutoff, 80.0f);
    runNode (state, filter);
}

static void ButterworthHighPass48_Bare (benchmark::State& state)
{
    BareStereoCascade bare (butterworthDesign ((double) state.range (0)));
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { bare.process (buffer); });
}

static void ButterworthHighPass48_JuceScalar (benchmark::State& state)
{
    BareIIRCascade bare (butterworthDesign ((double) state.range (0)));
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { bare.process (buffer); });
}

static void Compressor_Node (benchmark::State& state)
{
    tqfx::Compressor compressor (0);
    setParameter (compressor.threshold, -20.0f);
    setParameter (compressor.knee, 6.0f);
    runNode (state, compressor);
}

static void Compressor_Bare (benchmark::State& state)
{
    auto bare = bareCompressor ((double) state.range (0));
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { bare.process (buffer); });
}

static void Compressor_ScalarLoop (benchmark::State& state)
{
    // The same detector, soft-knee gain computer and smoothing as one plain scalar loop with pow.
    const auto rate = (double) state.range (0);
    // Half-life factors as in BareStereoCompressor, without its guard for times near zero.
    const auto coefficient = [rate] (float ms)
    { return (float) std::exp (-std::log (2.0) / (ms / 1000.0 * rate)); };
    const float attack = coefficient (10.0f), release = coefficient (10.0f), peakRelease = coefficient (50.0f);
    const float thresholdDb = -20.0f, kneeDb = 6.0f, inverseRatio = 0.25f;
    // The reciprocal of the linear threshold, so a * inverseThreshold is the level relative to the
    // threshold.
    const float inverseThreshold = 1.0f / std::pow (10.0f, thresholdDb / 20.0f);
    const float kneeLower = std::pow (10.0f, (thresholdDb - kneeDb / 2) / 20.0f);
    const float kneeUpper = std::pow (10.0f, (thresholdDb + kneeDb / 2) / 20.0f);
    // Per-channel state, captured by reference so it carries from block to block, like the state
    // of the other variants.
    float envelope[2] = {}, gainState[2] = { 1.0f, 1.0f };

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               {
                   float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
                   for (int i = 0; i < buffer.getNumSamples(); ++i)
                       for (int ch = 0; ch < 2; ++ch)
                       {
                           const auto x = channels[ch][i];
                           auto a = std::abs (x);
                           // The follower rises at once and otherwise releases toward |x|.
                           if (envelope[ch] > a)
                               a += (envelope[ch] - a) * peakRelease;
                           envelope[ch] = a;

                           float g = 1.0f;
                           // At or above the knee's top the gain is (a / T)^(-0.75) for 4:1.
                           // Between the edges the quadratic knee applies, and at or below the
                           // lower edge the gain stays 1.
                           if (a >= kneeUpper)
                               g = std::pow (a * inverseThreshold, inverseRatio - 1.0f);
                           else if (a > kneeLower)
                           {
                               // Distance in dB above the knee's lower edge: 0 at -23 dB, 6 at -17
                               // dB.
                               const auto over = 20.0f * std::log10 (a) - thresholdDb + kneeDb / 2;
                               // Quadratic in over; it reaches -2.25 dB at the top edge, where the
                               // ratio line also gives -2.25 dB.
                               g = std::pow (10.0f, (inverseRatio - 1.0f) * over * over / (2.0f * kneeDb) * 0.05f);
                           }

                           // A falling gain uses attack and a rising gain uses release, as in the
                           // SSE version.
                           g += (gainState[ch] - g) * (gainState[ch] > g ? attack : release);
                           gainState[ch] = g;
                           // No makeup is applied, matching the bare version's 0 dB, a factor of
                           // 1.
                           channels[ch][i] = g * x;
                       } });
}

// Three rates by three block sizes: nine runs per benchmark.
static void rateAndBlockSizes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block" });

    for (auto rate : { 44100, 48000, 96000 })
        for (auto block : { 32, 128, 512 })
            b->Args ({ rate, block });
}

// Each node right next to its limits, so that the three share the machine's state.
BENCHMARK (PeakBand_Node)->Apply (rateAndBlockSizes);
BENCHMARK (PeakBand_Bare)->Apply (rateAndBlockSizes);
BENCHMARK (PeakBand_JuceScalar)->Apply (rateAndBlockSizes);
BENCHMARK (ButterworthHighPass48_Node)->Apply (rateAndBlockSizes);
BENCHMARK (ButterworthHighPass48_Bare)->Apply (rateAndBlockSizes);
BENCHMARK (ButterworthHighPass48_JuceScalar)->Apply (rateAndBlockSizes);
BENCHMARK (Compressor_Node)->Apply (rateAndBlockSizes);
BENCHMARK (Compressor_Bare)->Apply (rateAndBlockSizes);
BENCHMARK (Compressor_ScalarLoop)->Apply (rateAndBlockSizes);
