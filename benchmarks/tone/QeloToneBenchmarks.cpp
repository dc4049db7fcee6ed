// The whole tone processor's processBlock at 48 kHz, next to the summed cost of its bare filters
// and compressors: the same JUCE filter designs and the compressors' per-sample arithmetic as
// plain loops, in the same order and with the same settings, without the graph, the meters, the
// analyser or the crossfades. Reported as ns per sample frame (both channels).

#include <tone/QeloToneAudioProcessor.h>
#include <tqfx/Compressor.h>
#include <tqfx/Gain.h>
#include <tqfx/IIRFilter.h>

#include <benchmark/benchmark.h>

#include "BareIIRCascade.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

void fillSpeechLike (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (7);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float envelope = 0.05f + 0.2f * (float) ((i / 240) % 5) / 4.0f;
        const float x = envelope * (random.nextFloat() * 2.0f - 1.0f);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x * 0.9f);
    }
}

void setCounter (benchmark::State& state, int blockSize)
{
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void setPlain (juce::RangedAudioParameter* p, float value)
{
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** "MODERN" with every part at work: both pre filters in, all bands moved, some air. */
void configureBusy (QeloToneAudioProcessor& p)
{
    setPlain (p.toneLow, 0.4f);
    setPlain (p.toneMid, -0.3f);
    setPlain (p.toneHigh, 0.6f);
    setPlain (p.toneHPF, 0.1f);
    setPlain (p.toneLPF, 0.9f);
    setPlain (p.toneExciterGain, 0.5f);
}

void toneProcessBlock (benchmark::State& state, bool busy)
{
    const int blockSize = (int) state.range (0);
    QeloToneAudioProcessor processor;
    processor.initialise();
    if (busy)
        configureBusy (processor);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.reset();

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillSpeechLike (source);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    setCounter (state, blockSize);
}

void toneProcessBlockDefaults (benchmark::State& state) { toneProcessBlock (state, false); }
void toneProcessBlockBusy (benchmark::State& state) { toneProcessBlock (state, true); }

//==============================================================================
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using CoefficientList = juce::ReferenceCountedArray<Coefficients>;

/** A filter node's current design, made again with JUCE's designs. */
CoefficientList designOf (tqfx::IIRFilter& filter, bool butterworth, bool highPass)
{
    if (butterworth)
    {
        const int order = juce::roundToInt (filter.slope->get() / 6.0f);
        return highPass ? juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (filter.cutoff->get(), rate, order)
                        : juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (filter.cutoff->get(), rate, order);
    }

    CoefficientList list;
    list.add (Coefficients::makePeakFilter (rate, filter.cutoff->get(), filter.q->get(), std::pow (10.0f, filter.gain->get() / 20.0f)));
    return list;
}


/** The compressor's detector, gain computer (knee 0) and smoothing as one plain loop. */
struct BareCompressor
{
    explicit BareCompressor (tqfx::Compressor& node)
    {
        const auto coefficient = [] (float ms) { return ms <= 0.001f ? 0.0f : (float) std::exp (-std::log (2.0) / (ms / 1000.0 * rate)); };
        attack = coefficient (node.attack->get());
        release = coefficient (node.release->get());
        peakRelease = coefficient (node.peakFollowerRelease->get());
        threshold = std::pow (10.0f, node.threshold->get() / 20.0f);
        inverseThreshold = 1.0f / threshold;
        exponent = 1.0f / node.ratio->get() - 1.0f;
        makeup = std::pow (10.0f, node.gain->get() / 20.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto a = std::abs (x[i]);
                if (envelope[ch] > a)
                    a += (envelope[ch] - a) * peakRelease;
                envelope[ch] = a;

                float g = a >= threshold ? std::pow (a * inverseThreshold, exponent) : 1.0f;
                g += (gainState[ch] - g) * (gainState[ch] > g ? attack : release);
                gainState[ch] = g;
                x[i] *= g * makeup;
            }
        }
    }

    float attack, release, peakRelease, threshold, inverseThreshold, exponent, makeup;
    float envelope[2] {}, gainState[2] { 1.0f, 1.0f };
};

void bareFiltersAndCompressors (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    // The designs and settings the busy processor holds.
    QeloToneAudioProcessor processor;
    processor.initialise();
    configureBusy (processor);

    BareIIRCascade pre, bands;
    pre.add (designOf (*processor.tonePreHPF, true, true));
    pre.add (designOf (*processor.tonePreLPF, true, false));
    for (int band = 0; band < 6; ++band)
        bands.add (designOf (*processor.eqBand[band], band == 0 && processor.eqBand[band]->type->getIndex() == 1, true));

    BareIIRCascade filterA, filterB;
    filterA.add (designOf (*processor.exciterFilterA, true, true));
    filterB.add (designOf (*processor.exciterFilterB, true, true));
    BareCompressor compressorC (*processor.exciterCompressorC);
    BareCompressor compressorD (*processor.exciterCompressorD);
    BareCompressor compressorE (*processor.exciterCompressorE);
    const float exciterGain = processor.exciterGain->gain->get();

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize), excited (2, blockSize), branchA (2, blockSize), branchB (2, blockSize);
    fillSpeechLike (source);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        // Pre filters; the exciter takes their output, the bands follow.
        pre.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::multiply (excited.getWritePointer (ch), buffer.getReadPointer (ch), exciterGain, blockSize);
        bands.process (buffer);

        branchA.makeCopyOf (excited, true);
        filterA.process (branchA);
        compressorC.process (branchA);
        branchB.makeCopyOf (excited, true);
        filterB.process (branchB);
        compressorD.process (branchB);
        compressorE.process (branchB);

        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.addFrom (ch, 0, excited, ch, 0, blockSize);
            buffer.addFrom (ch, 0, branchA, ch, 0, blockSize);
            buffer.addFrom (ch, 0, branchB, ch, 0, blockSize);
        }
        benchmark::ClobberMemory();
    }
    setCounter (state, blockSize);
}
} // namespace

BENCHMARK (toneProcessBlockDefaults)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (toneProcessBlockBusy)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareFiltersAndCompressors)->Arg (32)->Arg (128)->Arg (512);
