/*
 * Tests the tone processor's sound in its five modes. Each sine-measured response is checked
 * against a magnitude rebuilt from the filters' own parameters with JUCE's filter designs. Other
 * tests cover the exciter, stability under noise, sweeps and overflow bursts, click-free mode
 * switches and knob sweeps, and processing without allocation. Runner is the shared driver: it
 * feeds a per-sample source into both channels block by block, calls processBlock, then hands each
 * processed block to a sink; measuredMagnitude and steadyStep build on it. Each test makes a fresh
 * processor, calls initialise, sets mode and knobs, then calls prepare before any audio runs.
 */
#include "TestHelpers.h"
#include "ToneTestSupport.h"

#include <tqfx/Gain.h>

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

using namespace qelo::test;

namespace
{
// Linear gain to dB. The 1e-12 floor caps the result at -240 dB, so a zero or negative gain gives
// a finite number instead of -inf or NaN.
double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

// Stereo in and out. reset comes after prepareToPlay so every test begins from the processor's
// reset state rather than whatever preparing left behind.
void prepare (QeloToneAudioProcessor& processor, double rate, int blockSize)
{
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.reset();
}

/** Runs a signal through the processor in blocks, writing the output of channel 0. */
class Runner
{
public:
    // maximumBlockSize is also the block size run uses when none is given.
    Runner (QeloToneAudioProcessor& p, int maximumBlockSize)
        : processor (p)
        , buffer (2, maximumBlockSize)
    {
    }

    // source(n) returns the input sample at absolute index n, written to both channels.
    // sink(block, start) receives the processed block and the absolute index of its first sample.
    // A blockSize of -1 uses the full buffer; for example, 1000 samples at 512 run as blocks of
    // 512 then 488.
    template <typename Source, typename Sink>
    void run (int numSamples, Source&& source, Sink&& sink, int blockSize = -1)
    {
        const int size = blockSize > 0 ? blockSize : buffer.getNumSamples();
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (size, numSamples - done);
            // A view onto the buffer's channel memory, n samples long, so each block reuses the
            // same storage.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
            {
                const auto x = source (done + i);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            // The MIDI buffer stays empty and is reused for every block.
            processor.processBlock (block, midi);
            sink (block, done);
            done += n;
        }
    }

private:
    QeloToneAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

//==============================================================================
/** The magnitude of the whole processor at a frequency, from the parameters its filters hold,
    designed here with JUCE's own filter designs. */
double designedMagnitude (QeloToneAudioProcessor& p, double hz, double rate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Design = juce::dsp::FilterDesign<float>;

    const auto butterworth = [&] (tqfx::IIRFilter& filter, bool highPass)
    {
        // Order comes from slope at 6 dB per order, so a 24 dB slope designs a 4th-order
        // Butterworth.
        const int order = juce::roundToInt (filter.slope->get() / 6.0f);
        const auto sections = highPass ? Design::designIIRHighpassHighOrderButterworthMethod (filter.cutoff->get(), rate, order)
                                       : Design::designIIRLowpassHighOrderButterworthMethod (filter.cutoff->get(), rate, order);
        // The design returns cascaded sections, so their magnitudes multiply.
        double m = 1.0;
        for (auto* s : sections)
            m *= s->getMagnitudeForFrequency (hz, rate);
        return m;
    };

    const auto peak = [&] (tqfx::IIRFilter& filter)
    {
        // Band gain in dB becomes a linear factor: +6 dB gives about 1.995.
        const auto c = Coefficients::makePeakFilter (rate, filter.cutoff->get(), filter.q->get(),
                                                     std::pow (10.0f, filter.gain->get() / 20.0f));
        return c->getMagnitudeForFrequency (hz, rate);
    };

    // Input, output and trim gains scale every frequency alike, so they start the product.
    double m = p.inputGainNode->gain->get() * p.outputGainNode->gain->get() * p.toneTrim->gain->get();

    // A bypassed filter contributes a factor of 1 by being skipped.
    if (! p.tonePreHPF->bypass->get())
        m *= butterworth (*p.tonePreHPF, true);
    if (! p.tonePreLPF->bypass->get())
        m *= butterworth (*p.tonePreLPF, false);

    for (int band = 0; band < 6; ++band)
    {
        auto& filter = *p.eqBand[band];
        if (filter.bypass->get())
            continue;
        // Only band 0 can be a high-pass, when its type index is 1; every other unbypassed band is
        // modelled as a peak filter.
        const bool highPass = band == 0 && filter.type->getIndex() == 1;
        m *= highPass ? butterworth (filter, true) : peak (filter);
    }
    return m;
}

/** The processor's gain at a frequency, measured with a sine: settle, then correlate over a
    whole number of periods. */
double measuredMagnitude (QeloToneAudioProcessor& processor, Runner& runner, double hz, double rate)
{
    const double amplitude = 0.1;
    // 80 ms of settling is discarded, which is 3840 samples at 48 kHz.
    const int settle = (int) (rate * 0.08);
    // At least 10 whole periods, and enough periods to span about 4096 samples. At 1 kHz and 48
    // kHz, ceil(85.3) gives 86 cycles and a 4128-sample window; at 30 Hz the minimum of 10 cycles
    // gives 16000 samples.
    const int cycles = std::max (10, (int) std::ceil (4096.0 * hz / rate));
    const int window = juce::roundToInt (cycles * rate / hz);
    std::vector<float> output ((size_t) (settle + window));

    // Each frequency starts from the reset state, so earlier tones cannot leak into this
    // measurement.
    processor.reset();
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    runner.run (
        settle + window, [&] (int n)
        { return (float) (amplitude * std::sin (w * n)); },
        [&] (const juce::AudioBuffer<float>& block, int start)
        {
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples(), output.begin() + start);
        });

    // Dividing by the input amplitude turns the output amplitude into the linear gain.
    return probeAmplitude (output.data(), settle, window, hz, rate) / amplitude;
}

// One column of the response table. Each value goes through setPlain onto a group of knobs.
struct KnobSetting
{
    const char* label;
    float gains, frequencies, hpf, lpf;
};

// Six settings: neutral, the three tone gains at both extremes, gains with frequencies at both
// extremes, and HPF/LPF moved inward.
const KnobSetting knobSettings[] = {
    { "default", 0.0f, 0.0f, 0.0f, 1.0f },
    { "+100%", 1.0f, 0.0f, 0.0f, 1.0f },
    { "-100%", -1.0f, 0.0f, 0.0f, 1.0f },
    { "+100% f+100%", 1.0f, 1.0f, 0.0f, 1.0f },
    { "-100% f-100%", -1.0f, -1.0f, 0.0f, 1.0f },
    { "HPF 30 LPF 75", 0.0f, 0.0f, 0.3f, 0.75f },
};

// All three gain knobs get the same value, and all three frequency knobs likewise.
void applyKnobs (QeloToneAudioProcessor& p, const KnobSetting& s)
{
    for (auto* knob : { p.toneLow, p.toneMid, p.toneHigh })
        setPlain (*knob, s.gains);
    for (auto* knob : { p.toneLowFreq, p.toneMidFreq, p.toneHighFreq })
        setPlain (*knob, s.frequencies);
    setPlain (*p.toneLPF, s.lpf);
    setPlain (*p.toneHPF, s.hpf);
}

// Geometrically spaced points with both ends included. count must be at least 2, because i /
// (count - 1) divides by zero otherwise. 30 to 18000 Hz in 28 points steps by a factor of
// 600^(1/27), about 1.27.
std::vector<double> logFrequencies (double from, double to, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back (from * std::pow (to / from, (double) i / (count - 1)));
    return f;
}
} // namespace

//==============================================================================
TEST (ToneSound, EveryModesResponseMatchesItsBandDesigns)
{
    // Only the 48 kHz run uses 28 points and prints its table; 44.1 and 96 kHz check 10 points
    // silently.
    struct Run
    {
        double rate;
        int points;
        bool print;
    };

    for (const auto& run : { Run { 48000.0, 28, true }, Run { 44100.0, 10, false }, Run { 96000.0, 10, false } })
    {
        const auto frequencies = logFrequencies (30.0, 18000.0, run.points);

        for (int mode = 0; mode < 5; ++mode)
        {
            // A fresh processor per mode, so no state carries between modes.
            QeloToneAudioProcessor processor;
            processor.initialise();
            setMode (processor, mode);
            prepare (processor, run.rate, 512);
            Runner runner (processor, 512);

            // One column per knob setting, each holding (measured, designed) pairs in frequency
            // order.
            std::vector<std::vector<std::pair<double, double>>> columns;
            for (const auto& setting : knobSettings)
            {
                // applyKnobs writes all eight knobs, so each setting fully replaces the previous
                // one on the same processor.
                applyKnobs (processor, setting);
                auto& column = columns.emplace_back();
                for (double hz : frequencies)
                {
                    const double measured = decibels (measuredMagnitude (processor, runner, hz, run.rate));
                    const double designed = decibels (designedMagnitude (processor, hz, run.rate));
                    column.emplace_back (measured, designed);
                    // Within 0.05 dB at levels above -30 dB; deeper cuts get 0.5 dB.
                    EXPECT_NEAR (measured, designed, designed > -30.0 ? 0.05 : 0.5)
                        << modeLabels[mode] << " " << setting.label << " at " << hz << " Hz, " << run.rate << " Hz";
                }
            }

            if (! run.print)
                continue;

            // Rows are frequencies; each cell prints measured and designed dB side by side.
            std::ostringstream table;
            table << "\n"
                  << modeLabels[mode] << ": gain in dB at " << run.rate / 1000.0 << " kHz, measured / from the band designs\n";
            table << std::setw (8) << "Hz";
            for (const auto& setting : knobSettings)
                table << std::setw (19) << setting.label;
            table << "\n"
                  << std::fixed;
            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                table << std::setw (8) << std::setprecision (0) << frequencies[i];
                for (const auto& column : columns)
                    table << std::setw (10) << std::setprecision (2) << column[i].first << " /" << std::setw (7) << column[i].second;
                table << "\n";
            }
            std::cout << table.str() << std::flush;
        }
    }
}

TEST (ToneSound, AirAmountAddsTheExciterOnlyWhenUp)
{
    // A 6 kHz tone: both exciter branches pass it; at "Air Amount" 0 the output is the bands' alone.
    QeloToneAudioProcessor processor;
    processor.initialise();
    prepare (processor, 48000.0, 512);
    Runner runner (processor, 512);

    // With air at its default, the 6 kHz gain must match the band designs alone.
    const double flat = measuredMagnitude (processor, runner, 6000.0, 48000.0);
    EXPECT_NEAR (decibels (flat), decibels (designedMagnitude (processor, 6000.0, 48000.0)), 0.05);

    setPlain (*processor.toneExciterGain, 1.0f);
    const double excited = measuredMagnitude (processor, runner, 6000.0, 48000.0);
    // Full air must raise the 6 kHz gain by more than 1 dB.
    EXPECT_GT (decibels (excited), decibels (flat) + 1.0);

    setPlain (*processor.toneExciterGain, 0.0f);
    // Turning air back to 0 must return the gain to within 0.01 dB of the first reading.
    EXPECT_NEAR (decibels (measuredMagnitude (processor, runner, 6000.0, 48000.0)), decibels (flat), 0.01);
}

//==============================================================================
TEST (ToneSound, NoiseAndSweepsStayFiniteAndBoundedInEveryMode)
{
    // Block sizes including 1 and odd lengths, cycled every six blocks, so state must carry
    // correctly across uneven block boundaries.
    const int blockPattern[] = { 512, 1, 37, 256, 511, 64 };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int mode = 0; mode < 5; ++mode)
            for (bool extreme : { false, true })
            {
                QeloToneAudioProcessor processor;
                processor.initialise();
                setMode (processor, mode);
                if (extreme)
                {
                    // The extreme case: gains and frequencies at +1, HPF 0.1, LPF 0.9 and full
                    // air. The label is unused.
                    applyKnobs (processor, { "", 1.0f, 1.0f, 0.1f, 0.9f });
                    setPlain (*processor.toneExciterGain, 1.0f);
                }
                prepare (processor, rate, 512);

                // The seed depends on mode and case, so each run is reproducible and differs from
                // the others.
                juce::Random random (mode * 7 + (extreme ? 1 : 0));
                // 0.25 s of noise, then a 0.5 s sweep.
                const int noiseLength = (int) (rate * 0.25);
                const int sweepLength = (int) (rate * 0.5);
                // A logarithmic sweep from 20 Hz to 20 kHz.
                const double k = std::log (1000.0);
                // An exponential sweep's phase is 2π·f0·T/k·(e^(k·t/T) − 1). Its instantaneous
                // frequency, f0·e^(k·t/T), rises from 20 Hz to 20·1000 = 20 kHz because k is ln
                // 1000.
                const double phaseScale = juce::MathConstants<double>::twoPi * 20.0 * (sweepLength / rate) / k;

                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                float peakOut = 0.0f;
                bool finite = true;
                int pattern = 0;
                // The loop stops at the first block with a non-finite or denormal sample.
                for (int done = 0; done < noiseLength + sweepLength && finite;)
                {
                    const int n = std::min (blockPattern[pattern++ % 6], noiseLength + sweepLength - done);
                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                    for (int i = 0; i < n; ++i)
                    {
                        const int s = done + i;
                        float x;
                        if (s < noiseLength)
                            x = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                        else
                            x = (float) (0.5 * std::sin (phaseScale * (std::exp (k * (s - noiseLength) / sweepLength) - 1.0)));
                        block.setSample (0, i, x);
                        // The right channel flips sign at random, giving a mix of correlated and
                        // anti-correlated stereo.
                        block.setSample (1, i, random.nextFloat() < 0.5f ? x : -x);
                    }
                    processor.processBlock (block, midi);
                    finite = allFiniteAndNormal (block);
                    peakOut = std::max (peakOut, peak (block));
                    done += n;
                }

                const auto where = juce::String (modeLabels[mode]) + (extreme ? " knobs up, air 100%" : " defaults") + " at " + juce::String (rate);
                EXPECT_TRUE (finite) << where;
                // A -6 dBFS input never comes out above +24 dBFS, and never vanishes.
                EXPECT_LT (peakOut, 16.0f) << where;
                // 0.05 is about -26 dBFS.
                EXPECT_GT (peakOut, 0.05f) << where;
            }
}

namespace
{
/** The largest sample-to-sample step of channel 0 over a run, after skipping the first samples. */
struct StepMeter
{
    // previous persists across calls, so the step across a block boundary is counted too. skip
    // counts absolute sample indices, not per-block ones.
    void operator() (const juce::AudioBuffer<float>& block, int start)
    {
        const auto* x = block.getReadPointer (0);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            if (start + i >= skip)
                largest = std::max (largest, std::abs (x[i] - previous));
            previous = x[i];
        }
    }

    int skip = 0;
    float previous = 0.0f;
    float largest = 0.0f;
};

constexpr double clickTestRate = 48000.0;
constexpr double toneHz = 220.0;

float sine (int n)
{
    // A 220 Hz sine at amplitude 0.25. Its largest natural step is 0.25·2π·220/48000 ≈ 0.0072 per
    // sample.
    return (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * toneHz / clickTestRate * n));
}

/** The largest step of the steady output under the current settings. */
float steadyStep (QeloToneAudioProcessor& processor, Runner& runner)
{
    processor.reset();
    StepMeter meter;
    // Skips 150 ms (7200 samples), then measures 50 ms (2400 samples) in 64-sample blocks.
    meter.skip = (int) (clickTestRate * 0.15);
    runner.run (meter.skip + (int) (clickTestRate * 0.05), sine, std::ref (meter), 64);
    return meter.largest;
}
} // namespace

TEST (ToneSound, SwitchingModesWhileAudioRunsDoesNotClick)
{
    QeloToneAudioProcessor processor;
    processor.initialise();
    for (auto* knob : { processor.toneLow, processor.toneMid, processor.toneHigh })
        setPlain (*knob, 0.6f);
    prepare (processor, clickTestRate, 512);
    Runner runner (processor, 512);

    // The reference is the largest steady step over all five modes at these knob settings.
    float reference = 0.0f;
    for (int mode = 0; mode < 5; ++mode)
    {
        setMode (processor, mode);
        reference = std::max (reference, steadyStep (processor, runner));
    }

    // Every mode after every other, 100 ms apart, while the tone runs.
    const int order[] = { 0, 1, 2, 3, 4, 0, 2, 4, 1, 3, 0, 3, 1, 4, 2, 0 };
    // 4800 samples per entry, 16 entries, 76800 samples in all.
    const int interval = (int) (clickTestRate * 0.1);
    setMode (processor, order[0]);
    processor.reset();
    StepMeter meter;
    meter.skip = (int) (clickTestRate * 0.15);
    int next = 1;
    runner.run (
        interval * 16, [&] (int n)
        {
            // 4800 is 75 blocks of 64, so each switch lands on a block's first sample. Because
            // source is called before that block is processed, the new mode applies to the whole
            // block.
            if (n >= interval * next && next < 16 && n % 64 == 0)
                setMode (processor, order[next++]);
            return sine (n); },
        std::ref (meter), 64);

    // All 15 switches after the first must have happened.
    EXPECT_EQ (next, 16);
    // Crossfading between two outputs of different level and phase adds a little slope; a click
    // (filters switched without their fades) steps several times the steady tone's largest step.
    EXPECT_LT (meter.largest, reference * 1.5f) << "steady " << reference;
}

TEST (ToneSound, SweepingAKnobWhileAudioRunsDoesNotClick)
{
    struct Sweep
    {
        const char* what;
        // A pointer to member, so one table can drive any float knob.
        juce::AudioParameterFloat* QeloToneAudioProcessor::*knob;
        float from, to;
        int mode;
    };
    // Each sweep runs in a set mode, with the three tone gains at 0.5.
    const Sweep sweeps[] = {
        { "tone_low", &QeloToneAudioProcessor::toneLow, -1.0f, 1.0f, 0 },
        { "tone_low (Vintage)", &QeloToneAudioProcessor::toneLow, 1.0f, -1.0f, 2 },
        { "tone_mid", &QeloToneAudioProcessor::toneMid, 1.0f, -1.0f, 1 },
        { "tone_high", &QeloToneAudioProcessor::toneHigh, -1.0f, 1.0f, 3 },
        { "tone_low_freq", &QeloToneAudioProcessor::toneLowFreq, -1.0f, 1.0f, 4 },
        { "tone_mid_freq", &QeloToneAudioProcessor::toneMidFreq, 1.0f, -1.0f, 2 },
        { "tone_hpf", &QeloToneAudioProcessor::toneHPF, 0.0f, 0.4f, 0 },
        { "tone_lpf", &QeloToneAudioProcessor::toneLPF, 1.0f, 0.35f, 1 },
        { "tone_exciter_gain", &QeloToneAudioProcessor::toneExciterGain, 0.0f, 1.0f, 3 },
        { "input_gain", &QeloToneAudioProcessor::inputGainParameter, 1.0f, 3.9f, 0 },
    };

    for (const auto& sweep : sweeps)
    {
        QeloToneAudioProcessor processor;
        processor.initialise();
        setMode (processor, sweep.mode);
        for (auto* knob : { processor.toneLow, processor.toneMid, processor.toneHigh })
            setPlain (*knob, 0.5f);
        prepare (processor, clickTestRate, 512);
        Runner runner (processor, 512);
        auto& knob = *(processor.*sweep.knob);

        // Steady steps along the sweep's path give the reference.
        float reference = 0.0f;
        // Nine evenly spaced steady points along the sweep path, ends included.
        for (int i = 0; i <= 8; ++i)
        {
            setPlain (knob, sweep.from + (sweep.to - sweep.from) * (float) i / 8.0f);
            reference = std::max (reference, steadyStep (processor, runner));
        }

        // The knob moves every 64-sample block over one second, as host automation would.
        setPlain (knob, sweep.from);
        processor.reset();
        StepMeter meter;
        meter.skip = (int) (clickTestRate * 0.15);
        const int length = (int) clickTestRate;
        runner.run (
            meter.skip + length, [&] (int n)
            {
                // A linear ramp over 48000 samples, updated at every 64-sample block start: 750
                // updates.
                if (n >= meter.skip && n % 64 == 0)
                    setPlain (knob, sweep.from + (sweep.to - sweep.from) * (float) (n - meter.skip) / (float) length);
                return sine (n); },
            std::ref (meter), 64);

        EXPECT_LT (meter.largest, reference * 1.5f) << sweep.what << ", steady " << reference;
    }
}

TEST (ToneSound, ProcessingDoesNotAllocate)
{
    for (int mode = 0; mode < 5; ++mode)
    {
        QeloToneAudioProcessor processor;
        processor.initialise();
        setMode (processor, mode);
        applyKnobs (processor, { "", 0.5f, -0.5f, 0.2f, 0.8f });
        setPlain (*processor.toneExciterGain, 0.5f);
        prepare (processor, 48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (3);
        // Fresh noise is written in place on both channels before each block.
        const auto fill = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        };

        // Let every crossfade and bypass fade of the set-up finish first.
        for (int i = 0; i < 20; ++i)
        {
            fill();
            processor.processBlock (buffer, midi);
        }

        // Created after the warm-up, so only the 50 measured blocks are counted.
        AllocationCounter allocations;
        for (int i = 0; i < 50; ++i)
        {
            fill();
            processor.processBlock (buffer, midi);
        }
        EXPECT_EQ (allocations.count(), 0) << modeLabels[mode];
    }
}

TEST (ToneSound, OutputIsFiniteFromTheFirstSampleAfterANearFullScaleBurst)
{
    // Alternating +/-3e38 overflows inside the filters and compressors; whatever the block size,
    // the first finite input after the burst must give finite output again.
    for (const int blockSize : { 1, 2, 3, 64 })
        for (const int burstLength : { 1, 2, 3, 7, 100 })
        {
            QeloToneAudioProcessor processor;
            processor.initialise();
            applyKnobs (processor, { "", 1.0f, 1.0f, 0.1f, 0.9f });
            setPlain (*processor.toneExciterGain, 1.0f);
            prepare (processor, 48000.0, 512);
            Runner runner (processor, 512);

            juce::Random random (burstLength);
            // 4801 is odd, so the burst opens with -3e38 and then alternates.
            const int burstStart = 4801;
            // Leaves 4800 samples, 100 ms at 48 kHz, after the burst.
            const int length = burstStart + burstLength + 4800;
            int nonFinite = 0, firstNonFinite = -1;

            runner.run (
                length,
                [&] (int n)
                {
                    if (n >= burstStart && n < burstStart + burstLength)
                        return (n % 2 == 0) ? 3.0e38f : -3.0e38f;
                    return 0.3f * (random.nextFloat() * 2.0f - 1.0f);
                },
                [&] (const juce::AudioBuffer<float>& block, int start)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block.getNumSamples(); ++i)
                            if (start + i >= burstStart + burstLength && ! std::isfinite (block.getSample (ch, i)))
                            {
                                ++nonFinite;
                                if (firstNonFinite < 0)
                                    firstNonFinite = start + i - burstStart - burstLength;
                            }
                },
                blockSize);

            EXPECT_EQ (nonFinite, 0) << "blocks of " << blockSize << ", burst of " << burstLength
                                     << ", first at " << firstNonFinite << " after it";
        }
}

TEST (ToneSound, AutomatingAKnobOnEveryBlockDoesNotAllocate)
{
    // A host applies automation on the audio thread, before each block.
    struct Automation
    {
        juce::AudioParameterFloat* QeloToneAudioProcessor::*knob;
        float from, to;
    };

    const Automation automations[] = {
        { &QeloToneAudioProcessor::toneLow, -1.0f, 1.0f },
        { &QeloToneAudioProcessor::toneHighFreq, 1.0f, -1.0f },
        { &QeloToneAudioProcessor::toneHPF, 0.05f, 0.4f },
        { &QeloToneAudioProcessor::toneLPF, 0.95f, 0.6f },
        { &QeloToneAudioProcessor::toneExciterGain, 0.2f, 1.0f },
    };

    for (const auto& automation : automations)
        for (const int blockSize : { 32, 512 })
        {
            QeloToneAudioProcessor processor;
            processor.initialise();
            prepare (processor, 48000.0, 512);
            auto& knob = *(processor.*automation.knob);
            setPlain (knob, automation.from);

            // 1500 blocks of 32, or 93 of 512; the remainder of 48000 is dropped.
            const int numBlocks = 48000 / blockSize;
            int allocations = 0;

            // On an audio thread of its own, as in a host.
            std::thread audioThread ([&]
                                     {
                                         juce::AudioBuffer<float> buffer (2, blockSize);
                                         juce::MidiBuffer midi;
                                         juce::Random random (5);

                                         // JUCE's graph sizes its buffers in the first blocks; only then does the count start.
                                         for (int n = -4; n < numBlocks; ++n)
                                         {
                                             for (int ch = 0; ch < 2; ++ch)
                                                 for (int i = 0; i < blockSize; ++i)
                                                     buffer.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

                                             // Created before setPlain, so allocations made while
                                             // applying automation are counted along with
                                             // processBlock's.
                                             AllocationCounter counter;
                                             // The four blocks with negative n warm up the
                                             // processor; they neither move the knob nor count.
                                             if (n >= 0)
                                                 setPlain (knob, automation.from + (automation.to - automation.from) * (float) n / (float) numBlocks);
                                             processor.processBlock (buffer, midi);
                                             allocations += n >= 0 ? counter.count() : 0;
                                         } });
            audioThread.join();

            EXPECT_EQ (allocations, 0) << knob.getParameterID() << ", blocks of " << blockSize;
        }
}
