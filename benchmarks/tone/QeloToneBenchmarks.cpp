// The whole tone processor's processBlock at 48 kHz on speech-like blocks, next to the bare cost
// of its filters and compressors written the fast way: the very sections the processor's filters
// hold and the compressors' settings, each filter as one pass as in the processor, without the
// graph, the meters, the analyser, the crossfades or any guard. items_per_second counts stereo
// frames.

#include <tone/QeloToneAudioProcessor.h>
#include <tqfx/Compressor.h>
#include <tqfx/Gain.h>
#include <tqfx/IIRFilter.h>

#include <benchmark/benchmark.h>

#include "BareStereoFilters.h"
#include "SpeechLikeSignal.h"

#include <memory>

namespace
{
constexpr double rate = 48000.0;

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

std::unique_ptr<QeloToneAudioProcessor> makeProcessor (bool busy, int blockSize)
{
    auto processor = std::make_unique<QeloToneAudioProcessor>();
    processor->initialise();
    if (busy)
        configureBusy (*processor);
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->reset();
    return processor;
}

void toneProcessBlock (benchmark::State& state, bool busy)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeProcessor (busy, blockSize);
    SpeechLikeBlocks blocks (rate, blockSize);
    juce::MidiBuffer midi;

    // Past the crossfades and bypass fades of the set-up.
    for (int i = 0; i < (int) rate / blockSize; ++i)
        processor->processBlock (blocks.next(), midi);

    for (auto _ : state)
    {
        auto& block = blocks.next();
        processor->processBlock (block, midi);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void toneProcessBlockDefaults (benchmark::State& state) { toneProcessBlock (state, false); }
void toneProcessBlockBusy (benchmark::State& state) { toneProcessBlock (state, true); }

//==============================================================================
/** The sections a filter node runs now (none while it is bypassed). */
BareStereoCascade::CoefficientList sectionsOf (tqfx::IIRFilter& filter)
{
    BareStereoCascade::CoefficientList list;
    if (filter.bypass->get())
        return list;

    for (auto& stage : filter.getCascade().getNewestSet()->stages)
        list.add (stage.coefficients);
    return list;
}

BareStereoCompressor bareOf (tqfx::Compressor& c)
{
    return { rate, c.attack->get(), c.release->get(), c.peakFollowerRelease->get(), c.threshold->get(),
             c.ratio->get(), c.knee->get(), c.gain->get() };
}

/** The busy processor's filters and compressors, bare; with onePass, the pre filters and the six
    bands run as one cascade, the fastest way to run those sections at all. */
void bareFiltersAndCompressors (benchmark::State& state, bool onePass)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeProcessor (true, blockSize);
    auto& p = *processor;

    std::vector<BareStereoCascade> eqPath;
    eqPath.emplace_back (sectionsOf (*p.tonePreHPF));
    eqPath.emplace_back (sectionsOf (*p.tonePreLPF));
    for (auto* band : p.eqBand)
        eqPath.emplace_back (sectionsOf (*band));

    if (onePass)
    {
        BareStereoCascade::CoefficientList all;
        for (auto* filter : { p.tonePreHPF, p.tonePreLPF, p.eqBand[0], p.eqBand[1], p.eqBand[2], p.eqBand[3], p.eqBand[4], p.eqBand[5] })
            all.addArray (sectionsOf (*filter));
        eqPath.clear();
        eqPath.emplace_back (all);
    }

    BareStereoCascade filterA (sectionsOf (*p.exciterFilterA)), filterB (sectionsOf (*p.exciterFilterB));
    auto compressorC = bareOf (*p.exciterCompressorC);
    auto compressorD = bareOf (*p.exciterCompressorD);
    auto compressorE = bareOf (*p.exciterCompressorE);
    const float exciterGain = p.exciterGain->gain->get();
    const auto preFilters = onePass ? 0 : 2;

    SpeechLikeBlocks blocks (rate, blockSize);
    juce::AudioBuffer<float> excited (2, blockSize), branchA (2, blockSize), branchB (2, blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        auto& buffer = blocks.next();

        // Pre filters; the exciter takes their output, the bands follow. In one pass the exciter
        // takes the input instead: the same work, not the same sound.
        for (int i = 0; i < preFilters; ++i)
            eqPath[(size_t) i].process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::multiply (excited.getWritePointer (ch), buffer.getReadPointer (ch), exciterGain, blockSize);
        for (auto i = (size_t) preFilters; i < eqPath.size(); ++i)
            eqPath[i].process (buffer);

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

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void bareFiltersAndCompressorsPerFilter (benchmark::State& state) { bareFiltersAndCompressors (state, false); }
void bareFiltersAndCompressorsOnePass (benchmark::State& state) { bareFiltersAndCompressors (state, true); }
} // namespace

BENCHMARK (toneProcessBlockDefaults)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (toneProcessBlockBusy)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareFiltersAndCompressorsPerFilter)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareFiltersAndCompressorsOnePass)->ArgName ("block")->Arg (32)->Arg (128)->Arg (512);
