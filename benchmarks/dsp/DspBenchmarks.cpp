// ns per sample frame (both channels) of the filter and compressor nodes, each next to the bare
// JUCE IIR cascade or plain loop that does the same arithmetic. Arguments: sample rate, block size.

#include <tqfx/Compressor.h>
#include <tqfx/IIRFilter.h>

#include <benchmark/benchmark.h>

#include "BareIIRCascade.h"

#include <cmath>
#include <random>

namespace
{
juce::AudioBuffer<float> makeInput (int numSamples)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

void setParameter (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs process (buffer) on fresh copies of one noise block; reports time per sample frame. */
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto blockSize = (int) state.range (1);
    const auto input = makeInput (blockSize);
    juce::AudioBuffer<float> work (2, blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, input, ch, 0, blockSize);
        process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}


void runNode (benchmark::State& state, juce::AudioProcessor& node)
{
    node.prepareToPlay ((double) state.range (0), (int) state.range (1));
    juce::MidiBuffer midi;
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { node.processBlock (buffer, midi); });
}
} // namespace

//==============================================================================
static void PeakBand_Node (benchmark::State& state)
{
    tqfx::IIRFilter filter (tqfx::IIRFilter::peak, true);
    setParameter (filter.gain, 6.0f);
    setParameter (filter.q, 2.0f);
    runNode (state, filter);
}

static void PeakBand_BareJuce (benchmark::State& state)
{
    juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>> sections;
    sections.add (juce::dsp::IIR::Coefficients<float>::makePeakFilter ((double) state.range (0), 1000.0f, 2.0f,
                                                                       std::pow (10.0f, 6.0f / 20.0f)));
    BareIIRCascade bare (sections);
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { bare.process (buffer); });
}

static void ButterworthHighPass48_Node (benchmark::State& state)
{
    tqfx::IIRFilter filter (tqfx::IIRFilter::highPassButterworth, true);
    setParameter (filter.slope, 48.0f);
    setParameter (filter.cutoff, 80.0f);
    runNode (state, filter);
}

static void ButterworthHighPass48_BareJuce (benchmark::State& state)
{
    BareIIRCascade bare (juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (80.0f, (double) state.range (0), 8));
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { bare.process (buffer); });
}

static void Compressor_Node (benchmark::State& state)
{
    tqfx::Compressor compressor (0);
    setParameter (compressor.threshold, -20.0f);
    setParameter (compressor.knee, 6.0f);
    runNode (state, compressor);
}

static void Compressor_BareLoop (benchmark::State& state)
{
    // The same detector, soft-knee gain computer and smoothing as the node, as one plain loop.
    const auto rate = (double) state.range (0);
    const auto coefficient = [rate] (float ms) { return (float) std::exp (-std::log (2.0) / (ms / 1000.0 * rate)); };
    const float attack = coefficient (10.0f), release = coefficient (10.0f), peakRelease = coefficient (50.0f);
    const float thresholdDb = -20.0f, kneeDb = 6.0f, inverseRatio = 0.25f;
    const float inverseThreshold = 1.0f / std::pow (10.0f, thresholdDb / 20.0f);
    const float kneeLower = std::pow (10.0f, (thresholdDb - kneeDb / 2) / 20.0f);
    const float kneeUpper = std::pow (10.0f, (thresholdDb + kneeDb / 2) / 20.0f);
    float envelope[2] = {}, gainState[2] = { 1.0f, 1.0f };

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = channels[ch][i];
                auto a = std::abs (x);
                if (envelope[ch] > a)
                    a += (envelope[ch] - a) * peakRelease;
                envelope[ch] = a;

                float g = 1.0f;
                if (a >= kneeUpper)
                    g = std::pow (a * inverseThreshold, inverseRatio - 1.0f);
                else if (a > kneeLower)
                {
                    const auto over = 20.0f * std::log10 (a) - thresholdDb + kneeDb / 2;
                    g = std::pow (10.0f, (inverseRatio - 1.0f) * over * over / (2.0f * kneeDb) * 0.05f);
                }

                g += (gainState[ch] - g) * (gainState[ch] > g ? attack : release);
                gainState[ch] = g;
                channels[ch][i] = g * x;
            }
    });
}

static void rateAndBlockSizes (benchmark::internal::Benchmark* b)
{
    for (auto rate : { 44100, 48000, 96000 })
        for (auto block : { 32, 128, 512 })
            b->Args ({ rate, block });
}

BENCHMARK (PeakBand_Node)->Apply (rateAndBlockSizes);
BENCHMARK (PeakBand_BareJuce)->Apply (rateAndBlockSizes);
BENCHMARK (ButterworthHighPass48_Node)->Apply (rateAndBlockSizes);
BENCHMARK (ButterworthHighPass48_BareJuce)->Apply (rateAndBlockSizes);
BENCHMARK (Compressor_Node)->Apply (rateAndBlockSizes);
BENCHMARK (Compressor_BareLoop)->Apply (rateAndBlockSizes);
