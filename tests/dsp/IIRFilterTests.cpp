/*
 * Tests the IIR filter node. makeFilter builds a node of one type, sets whichever of cutoff,
 * slope, q and gain it has, then prepares it. Responses measured on sines, and the curve from
 * getMagnitudeResponse, are compared against closed-form references: bilinear-transformed
 * prototypes and cookbook biquads. Further groups compare float rounding at low cutoffs with a
 * double recurrence and with JUCE's own filters, and check crossfades on coefficient changes,
 * bypass fades, change notices, section layout, parameters and texts, extra channels,
 * allocation-free processing and automation from another thread, and stability under non-finite
 * input and extreme settings. After prepare, design changes are crossfaded, and the cascade
 * reports how many coefficient sets are alive.
 */
#include "DspTestUtilities.h"
#include "SpeechLikeSignal.h"

#include <tqfx/IIRFilter.h>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <utility>
#include <vector>

using namespace qelo::test;
using namespace qelo::test::dsp;
using tqfx::IIRFilter;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr int maxBlock = 512;

// Linear search by ID among the ranged parameters. Returns null when no parameter has the ID, such
// as gain on a low-pass.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

// The plain values a test wants. The slope is in dB per octave and the gain in dB. Fields the type
// has no parameter for are ignored.
struct FilterCase
{
    const char* name;
    IIRFilter::Type type;
    float cutoff, slope, q, gainDb;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<< (std::ostream& os, const FilterCase& c) { return os << c.name; }

std::unique_ptr<IIRFilter> makeFilter (const FilterCase& c, double sampleRate)
{
    // The second argument is false for every single design test in this file.
    auto filter = std::make_unique<IIRFilter> (c.type, false);
    setParameter (filter->cutoff, c.cutoff);
    // Parameters the type lacks are null, so only those present are set. All are set before
    // prepareToPlay.
    if (filter->slope != nullptr)
        setParameter (filter->slope, c.slope);
    if (filter->q != nullptr)
        setParameter (filter->q, c.q);
    if (filter->gain != nullptr)
        setParameter (filter->gain, c.gainDb);
    filter->prepareToPlay (sampleRate, maxBlock);
    return filter;
}

//==============================================================================
// Reference responses, from the analogue prototypes through the bilinear transform
// (cutoff prewarped) and, for the peak and shelves, the audio-EQ cookbook biquads.
double ratioToCutoff (double f, double fc, double fs) { return std::tan (pi * f / fs) / std::tan (pi * fc / fs); }

// |1 / (s² + s/q + 1)| at normalised w. At w = 1 it equals q, so q = 2 peaks at +6 dB.
double secondOrderLowPass (double w, double q) { return 1.0 / std::sqrt (std::pow (1.0 - w * w, 2.0) + std::pow (w / q, 2.0)); }
// Equals 1/√2, -3 dB, at w = 1.
double firstOrderLowPass (double w) { return 1.0 / std::sqrt (1.0 + w * w); }

// a is the square root of the linear gain: +12 dB gives a ≈ 1.995. alpha sets the bandwidth from
// q. beta = 2√a·alpha serves the shelves.
double cookbookMagnitude (IIRFilter::Type type, double f, double fc, double q, double gainDb, double fs)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * pi * fc / fs, cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const auto beta = 2.0 * std::sqrt (a) * alpha;

    // Peak: at w0 the ratio reduces to a², the full gain.
    if (type == IIRFilter::peak)
        return biquadMagnitude ({ 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a },
                                { 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a }, f, fs);

    if (type == IIRFilter::lowShelf)
        return biquadMagnitude ({ a * ((a + 1) - (a - 1) * cw + beta), 2 * a * ((a - 1) - (a + 1) * cw), a * ((a + 1) - (a - 1) * cw - beta) },
                                { (a + 1) + (a - 1) * cw + beta, -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - beta }, f, fs);

    // Any type other than peak and low shelf gets the high shelf.
    return biquadMagnitude ({ a * ((a + 1) + (a - 1) * cw + beta), -2 * a * ((a - 1) + (a + 1) * cw), a * ((a + 1) + (a - 1) * cw - beta) },
                            { (a + 1) - (a - 1) * cw + beta, 2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - beta }, f, fs);
}

double expectedMagnitude (const FilterCase& c, double f, double fs)
{
    // The same clamp the node applies, just below Nyquist. For example, 20 kHz at 32 kHz becomes
    // 15840 Hz.
    const auto fc = std::min ((double) c.cutoff, fs * 0.495);
    // 6 dB per octave per order. For example, a slope of 18 gives order 3.
    const auto order = (int) std::lround (c.slope / 6.0);

    switch (c.type)
    {
        case IIRFilter::lowPass:
        case IIRFilter::highPass:
        {
            // A high-pass is the low-pass with the frequency axis inverted.
            const auto w = c.type == IIRFilter::lowPass ? ratioToCutoff (f, fc, fs) : 1.0 / ratioToCutoff (f, fc, fs);
            // An odd order adds one first-order section. The other order / 2 sections are
            // second-order with the case's q. For example, LowPass60 is five second-order sections
            // at q 0.5.
            return std::pow (firstOrderLowPass (w), order % 2) * std::pow (secondOrderLowPass (w, c.q), order / 2);
        }
        case IIRFilter::lowPassButterworth:
        case IIRFilter::highPassButterworth:
        {
            const auto w = c.type == IIRFilter::lowPassButterworth ? ratioToCutoff (f, fc, fs) : 1.0 / ratioToCutoff (f, fc, fs);
            // The Butterworth magnitude ignores q and is -3.01 dB at the cutoff for every order.
            return 1.0 / std::sqrt (1.0 + std::pow (w, 2.0 * order));
        }
        default:
            return cookbookMagnitude (c.type, f, fc, c.q, c.gainDb, fs);
    }
}

// Cases span boosts and cuts, low and high q, odd and even orders up to 10, and both Butterworth
// directions.
const FilterCase filterCases[] = {
    { "Peak1kBoost", IIRFilter::peak, 1000.0f, 12.0f, 1.0f, 12.0f },
    { "Peak3kNarrowCut", IIRFilter::peak, 3000.0f, 12.0f, 4.0f, -18.0f },
    { "LowShelf200", IIRFilter::lowShelf, 200.0f, 12.0f, 0.707f, 9.0f },
    { "HighShelf5k", IIRFilter::highShelf, 5000.0f, 12.0f, 0.707f, -6.0f },
    { "LowPass6", IIRFilter::lowPass, 1000.0f, 6.0f, 3.0f, 0.0f },
    { "LowPass12Q2", IIRFilter::lowPass, 1000.0f, 12.0f, 2.0f, 0.0f },
    { "LowPass18", IIRFilter::lowPass, 1000.0f, 18.0f, 0.707f, 0.0f },
    { "LowPass60", IIRFilter::lowPass, 1000.0f, 60.0f, 0.5f, 0.0f },
    { "HighPass6", IIRFilter::highPass, 1000.0f, 6.0f, 1.0f, 0.0f },
    { "HighPass24Q05", IIRFilter::highPass, 1000.0f, 24.0f, 0.5f, 0.0f },
    { "HighPass42", IIRFilter::highPass, 1000.0f, 42.0f, 1.5f, 0.0f },
    { "ButterworthLowPass6", IIRFilter::lowPassButterworth, 1000.0f, 6.0f, 1.0f, 0.0f },
    { "ButterworthLowPass36", IIRFilter::lowPassButterworth, 1000.0f, 36.0f, 1.0f, 0.0f },
    { "ButterworthHighPass30", IIRFilter::highPassButterworth, 1000.0f, 30.0f, 1.0f, 0.0f },
    { "ButterworthHighPass48", IIRFilter::highPassButterworth, 1000.0f, 48.0f, 1.0f, 0.0f },
};

struct FilterResponse : testing::TestWithParam<FilterCase>
{
};
} // namespace

// Checks the references on their own: full gain at the peak centre, -3.01 dB at a Butterworth
// cutoff, and a shelf reaching its gain near DC and 0 dB at Nyquist.
TEST (IIRFilterReference, TheReferencesHaveTheirTextbookValues)
{
    const FilterCase peak { "", IIRFilter::peak, 1000.0f, 0.0f, 2.0f, 12.0f };
    EXPECT_NEAR (toDecibels (expectedMagnitude (peak, 1000.0, 48000.0)), 12.0, 1.0e-9);

    const FilterCase butterworth { "", IIRFilter::lowPassButterworth, 1000.0f, 48.0f, 1.0f, 0.0f };
    EXPECT_NEAR (toDecibels (expectedMagnitude (butterworth, 1000.0, 48000.0)), -3.0103, 1.0e-3);

    const FilterCase shelf { "", IIRFilter::lowShelf, 1000.0f, 0.0f, 0.707f, 6.0f };
    EXPECT_NEAR (toDecibels (expectedMagnitude (shelf, 1.0, 48000.0)), 6.0, 1.0e-3);
    EXPECT_NEAR (toDecibels (expectedMagnitude (shelf, 24000.0, 48000.0)), 0.0, 1.0e-6);
}

TEST_P (FilterResponse, MeasuredOnSinesItMatchesTheDesignAtEachRate)
{
    const auto& c = GetParam();
    // Rates and block sizes pair by index: 44.1 kHz with single samples, 48 kHz with 37, 96 kHz
    // with 512.
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 1, 37, maxBlock };
    const double probes[] = { 100.0, 250.0, 700.0, 1000.0, 1400.0, 3000.0, 5000.0, 8000.0, 15000.0 };

    for (int r = 0; r < 3; ++r)
    {
        const auto fs = rates[r];
        auto filter = makeFilter (c, fs);
        // 0.4 s per probe. Only the last 0.25 s is measured, which leaves the start-up transient
        // out.
        const auto length = (int) (0.4 * fs);

        for (auto f : probes)
        {
            filter->reset();
            juce::AudioBuffer<float> buffer (2, length);
            // The channels get different amplitudes, 0.5 and 0.25, so each measurement divides by
            // its own input level.
            fillSine (buffer.getWritePointer (0), length, 0.5, f, fs);
            fillSine (buffer.getWritePointer (1), length, 0.25, f, fs, 1.0);
            processInBlocks (*filter, buffer, blockSizes[r]);

            const auto expected = expectedMagnitude (c, f, fs);
            for (int ch = 0; ch < 2; ++ch)
            {
                // Measures over whole periods in the final 0.25 s. For example, 100 Hz at 48 kHz
                // gives 25 periods, 12000 samples.
                const auto measured = steadyAmplitude (buffer.getReadPointer (ch), length, f, fs, 0.25) / (ch == 0 ? 0.5 : 0.25);

                // 3e-3 is about -50.5 dB. Below it a small absolute error is a large error in
                // decibels, so an absolute tolerance is used.
                if (expected > 3.0e-3) // above -50 dB compare in decibels
                    EXPECT_NEAR (toDecibels (measured), toDecibels (expected), 0.02)
                        << "rate " << fs << " Hz, probe " << f << " Hz, channel " << ch;
                else
                    EXPECT_NEAR (measured, expected, 1.0e-4)
                        << "rate " << fs << " Hz, probe " << f << " Hz, channel " << ch;
            }
        }

        // The curve served to the equaliser view is the same design.
        juce::Array<double> frequencies, magnitudes;
        for (auto f : probes)
            frequencies.add (f);
        // Fills magnitudes for the given frequencies from the node's current design at this rate.
        filter->getMagnitudeResponse (frequencies, magnitudes);
        for (int i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (magnitudes[i], expectedMagnitude (c, frequencies[i], fs), 2.0e-3 * expectedMagnitude (c, frequencies[i], fs) + 1.0e-6)
                << "rate " << fs << " Hz, frequency " << frequencies[i];
    }
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P (Designs, FilterResponse, testing::ValuesIn (filterCases),
                          [] (const testing::TestParamInfo<FilterCase>& info)
                          { return std::string (info.param.name); });

//==============================================================================
namespace
{
/** The tone product's filters at their lowest cutoffs; a chain runs its filters in series. */
struct PrecisionCase
{
    const char* name;
    // Filters run in series, each processing the previous one's output.
    std::vector<FilterCase> chain;
};

// Shared by the single-filter cases and the four-section chain.
const FilterCase preHighPass { "", IIRFilter::highPassButterworth, 20.0f, 18.0f, 1.0f, 0.0f };
const FilterCase lowBandBoost { "", IIRFilter::peak, 36.0f, 12.0f, 1.0f, 24.0f };
const FilterCase secondBandBoost { "", IIRFilter::peak, 90.0f, 12.0f, 1.165f, 16.43f };

const PrecisionCase precisionCases[] = {
    { "PreHighPass20", { preHighPass } },
    { "PreLowPass20", { { "", IIRFilter::lowPassButterworth, 20.0f, 18.0f, 1.0f, 0.0f } } },
    { "BandHighPass36", { { "", IIRFilter::highPassButterworth, 36.0f, 12.0f, 1.0f, 0.0f } } },
    { "BandPeak36Boost", { lowBandBoost } },
    { "BandPeak36Cut", { { "", IIRFilter::peak, 36.0f, 12.0f, 1.0f, -24.0f } } },
    { "BandPeak90", { secondBandBoost } },
    { "BandPeak100WideBoost", { { "", IIRFilter::peak, 100.0f, 12.0f, 0.324f, 20.0f } } },
    { "BandPeak120WideCut", { { "", IIRFilter::peak, 120.0f, 12.0f, 0.4f, -12.0f } } },
    { "LowPathOfFourSections", { preHighPass, lowBandBoost, secondBandBoost } },
};

/** The sections a node runs, as JUCE coefficient objects. */
juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>> sectionsOf (const IIRFilter& filter)
{
    juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>> sections;
    // Copies each stage's coefficient pointer from the cascade's newest set, which is the design
    // in use after prepare with no pending change.
    for (const auto& stage : filter.getCascade().getNewestSet()->stages)
        sections.add (stage.coefficients);
    return sections;
}

/** The largest difference between a float output and a double one, in dBFS. */
double peakErrorDb (const juce::AudioBuffer<float>& output, const std::vector<std::vector<double>>& reference)
{
    // Worst absolute difference over both channels. toDecibels floors it at 1e-12, so identical
    // outputs give -240 dB.
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            worst = std::max (worst, std::abs ((double) output.getSample (ch, i) - reference[(size_t) ch][(size_t) i]));
    return toDecibels (worst);
}
} // namespace

TEST (IIRFilterPrecision, LowCutoffsRoundNoWorseThanJucesFiltersAgainstADoubleReference)
{
    // Poles near DC amplify every rounding inside a section's recurrence. The node's output must
    // stay as close to the exact output of its own (float) coefficients as JUCE's float filters
    // come, on speech-like input.
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = makeSpeechLikeSignal (rate, 3.0);

        for (const auto& c : precisionCases)
        {
            // Both start as copies of the input: one for the node, one for JUCE's filters.
            juce::AudioBuffer<float> output (input), juceOutput (input);
            juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>> sections;

            for (const auto& filterCase : c.chain)
            {
                auto filter = makeFilter (filterCase, rate);
                // 128-sample blocks. Each filter's sections are appended, so the reference replays
                // the whole chain in order.
                processInBlocks (*filter, output, 128);
                sections.addArray (sectionsOf (*filter));
            }

            std::vector<std::vector<double>> reference (2);

            for (int ch = 0; ch < 2; ++ch)
            {
                auto& exact = reference[(size_t) ch];
                // Double-precision copy of the float input.
                exact.assign (input.getReadPointer (ch), input.getReadPointer (ch) + input.getNumSamples());

                for (auto* section : sections)
                {
                    // JUCE keeps normalised coefficients: b0, b1, b2, a1, a2 for second order, and
                    // b0, b1, a1 for first order.
                    const auto* k = section->coefficients.begin();
                    const auto second = section->getFilterOrder() == 2;
                    const double b0 = k[0], b1 = k[1], b2 = second ? k[2] : 0.0;
                    const double a1 = second ? k[3] : k[2], a2 = second ? k[4] : 0.0;
                    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

                    for (auto& sample : exact)
                    {
                        const auto y = b0 * sample + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                        // Shifts the input and output histories by one sample.
                        x2 = std::exchange (x1, sample);
                        y2 = std::exchange (y1, y);
                        sample = y;
                    }

                    // The round-one sections: JUCE's float filters.
                    juce::dsp::IIR::Filter<float> filter (section);
                    auto* data = juceOutput.getWritePointer (ch);
                    // A one-channel block over this channel's samples.
                    juce::dsp::AudioBlock<float> block (&data, 1, (size_t) juceOutput.getNumSamples());
                    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
                }
            }

            const auto error = peakErrorDb (output, reference);
            const auto juceError = peakErrorDb (juceOutput, reference);
            // The node must round no worse than JUCE, and stay below -120 dBFS, which is 1e-6.
            EXPECT_LE (error, juceError) << c.name << " at " << rate << " Hz";
            EXPECT_LT (error, -120.0) << c.name << " at " << rate << " Hz";
        }
    }
}

//==============================================================================
namespace
{
struct ClickCase
{
    const char* name;
    FilterCase before;
    // The ID passed to findParameter, then set to newValue mid-signal.
    const char* parameterId;
    float newValue;
    bool abruptChangeClicks; // a boost from fresh state rings up rather than jumps
};

std::ostream& operator<< (std::ostream& os, const ClickCase& c) { return os << c.name; }

const ClickCase clickCases[] = {
    { "PeakGainJump", { "", IIRFilter::peak, 440.0f, 12.0f, 2.0f, 0.0f }, "gain", 24.0f, false },
    { "LowPassCutoffDrop", { "", IIRFilter::lowPass, 5000.0f, 24.0f, 0.707f, 0.0f }, "cutoff", 200.0f, true },
    { "ButterworthHighPassCutoffRise", { "", IIRFilter::highPassButterworth, 40.0f, 48.0f, 1.0f, 0.0f }, "cutoff", 2000.0f, true },
    { "LowShelfGainFlip", { "", IIRFilter::lowShelf, 1000.0f, 12.0f, 1.0f, -24.0f }, "gain", 24.0f, false },
    { "HighShelfGainCut", { "", IIRFilter::highShelf, 2000.0f, 12.0f, 0.707f, 24.0f }, "gain", -24.0f, true },
};

// run applies the change between two 64-sample blocks. change must be a multiple of 64 for it to
// land exactly at that sample.
struct CoefficientChange : testing::TestWithParam<ClickCase>
{
    /** Output of a 440 Hz sine through the filter, the parameter changing at sample 'change'. */
    static juce::AudioBuffer<float> run (const ClickCase& c, float crossFadeSeconds, int change, int length)
    {
        constexpr double fs = 48000.0;
        auto filter = makeFilter (c.before, fs);
        // In seconds. For example, 0.05 at 48 kHz is 2400 samples.
        setParameter (filter->crossFadeTime, crossFadeSeconds);

        // A 0.5 sine at 440 Hz steps by at most about 0.5 · 2π · 440 / 48000 ≈ 0.029 per sample
        // before filtering.
        auto buffer = makeSine (2, length, 0.5, 440.0, fs);
        processInBlocks (*filter, buffer, 64, 0, change);
        setParameter (findParameter (*filter, c.parameterId), c.newValue);
        processInBlocks (*filter, buffer, 64, change, length - change);
        return buffer;
    }
};
} // namespace

TEST_P (CoefficientChange, CrossfadesWithoutAStepLargerThanTheSignalMakes)
{
    // The change comes at 0.5 s, leaving 1 s after it for the new design to settle.
    constexpr int change = 24000, length = 72000;
    const auto smooth = run (GetParam(), 0.05f, change, length);

    // The steady outputs before and after give the largest step the sine itself makes.
    const auto* out = smooth.getReadPointer (0);
    // The larger of the steady steps before the change and at the end, so either design's level
    // bounds the fade.
    const auto signalStep = std::max (largestStep (out + change - 4800, 4800), largestStep (out + length - 4800, 4800));
    // From one sample before the change across the 2400-sample fade.
    const auto fadeStep = largestStep (out + change - 1, 2400 + 2);
    // Allows 10% over the sine's own step, plus a small absolute margin.
    EXPECT_LE (fadeStep, 1.1f * signalStep + 1.0e-4f);
    EXPECT_TRUE (allFiniteAndNormal (smooth));

    // The test sees a click when there is one: with a one-sample crossfade the same change clicks.
    if (! GetParam().abruptChangeClicks)
        return;

    // 1/44100 s at 48 kHz is about one sample, so this crossfade is effectively abrupt.
    const auto abrupt = run (GetParam(), 1.0f / 44100.0f, change, length);
    EXPECT_GT (largestStep (abrupt.getReadPointer (0) + change - 1, 2400 + 2), 1.5f * signalStep);
}

INSTANTIATE_TEST_SUITE_P (Changes, CoefficientChange, testing::ValuesIn (clickCases),
                          [] (const testing::TestParamInfo<ClickCase>& info)
                          { return std::string (info.param.name); });

namespace
{
/** Level of a 1 kHz sine (48 kHz, whole periods) around a sample, relative to the input's 0.5. */
double levelAround (const juce::AudioBuffer<float>& buffer, int centre)
{
    // 96 samples are two whole periods of 1 kHz at 48 kHz, centred on the sample.
    return probeAmplitude (buffer.getReadPointer (0), centre - 48, 96, 1000.0, 48000.0) / 0.5;
}
} // namespace

TEST (IIRFilterCrossfade, LastsTheSetCrossFadeTimeAndStartsAtTenMilliseconds)
{
    // A peak at the probe frequency has zero phase there, so the mix of old and new outputs is
    // (1 - p) + p * gain times the input: the fade position shows directly in the level.
    constexpr double fs = 48000.0;
    // About 3.981.
    const auto boost = std::pow (10.0, 12.0 / 20.0);

    // -1 leaves crossFadeTime untouched. For that case the test expects 480 samples, 10 ms at 48
    // kHz.
    for (auto fadeSeconds : { -1.0f, 0.1f, 0.02f })
    {
        auto filter = makeFilter ({ "", IIRFilter::peak, 1000.0f, 12.0f, 1.0f, 0.0f }, fs);
        // For example, 0.02 s gives 960 samples.
        const auto fadeSamples = fadeSeconds < 0.0f ? 480 : (int) std::lround (fadeSeconds * fs);
        if (fadeSeconds > 0.0f)
            setParameter (filter->crossFadeTime, fadeSeconds);

        constexpr int change = 4800;
        auto buffer = makeSine (2, change + fadeSamples + 4800, 0.5, 1000.0, fs);
        // 37-sample blocks, so the fade crosses block boundaries at odd offsets.
        processInBlocks (*filter, buffer, 37, 0, change);
        setParameter (filter->gain, 12.0f);
        processInBlocks (*filter, buffer, 37, change, buffer.getNumSamples() - change);

        for (auto proportion : { 0.25, 0.5, 0.75 })
            EXPECT_NEAR (levelAround (buffer, change + (int) (proportion * fadeSamples)), 1.0 + proportion * (boost - 1.0), 0.02)
                << "fade " << fadeSamples << " samples, at " << proportion;

        EXPECT_NEAR (levelAround (buffer, change + fadeSamples + 200), boost, 1.0e-3);
        // Once the fade has finished, only one coefficient set remains.
        EXPECT_EQ (filter->getCascade().getNumSets(), 1);
    }
}

//==============================================================================
namespace
{
// Parameterised by block size. Every bypass test starts from a settled +12 dB peak at 1 kHz.
struct BypassFixture : testing::TestWithParam<int>
{
    static constexpr double fs = 48000.0;
    // 50 ms at 48 kHz, the bypass fade length these tests expect.
    static constexpr int fadeSamples = 2400;

    void SetUp() override
    {
        filter = makeFilter ({ "", IIRFilter::peak, 1000.0f, 12.0f, 1.0f, 12.0f }, fs);
        // A 1 kHz sine at the peak's centre, so the settled wet output is exactly boost times the
        // input.
        input = makeSine (2, 48000, 0.5, 1000.0, fs);
        output = input;
        // 9600 samples, 0.2 s, let the filter settle before any change.
        processInBlocks (*filter, output, GetParam(), 0, settled);
    }

    void processRest() { processInBlocks (*filter, output, GetParam(), settled, output.getNumSamples() - settled); }

    /** The wet proportion at a sample, from the output-to-input ratio of the steady boosted sine. */
    double wetAt (int i) const
    {
        // The output is (1 - w)·x + w·boost·x, so w = (out/x - 1) / (boost - 1). An output of
        // 2.49x gives w ≈ 0.5.
        return (output.getSample (0, i) / input.getSample (0, i) - 1.0) / (boost - 1.0);
    }

    /** Checks the wet proportion over a stretch, at the samples where the sine is large. */
    void expectWet (int from, int to, const std::function<double (int)>& expected) const
    {
        for (int i = from; i < to; ++i)
        {
            // Only where |x| > 0.25, half the amplitude, so the division by the input stays well
            // conditioned.
            if (std::abs (input.getSample (0, i)) > 0.25f)
            {
                // ASSERT stops this check at the first bad sample.
                ASSERT_NEAR (wetAt (i), expected (i), 2.0e-3) << "sample " << i;
            }
        }
    }

    static constexpr int settled = 9600;
    const double boost = std::pow (10.0, 12.0 / 20.0);
    std::unique_ptr<IIRFilter> filter;
    juce::AudioBuffer<float> input, output;
};
} // namespace

TEST_P (BypassFixture, BypassFadesToDryAtOnceAndThenLeavesTheSignalUntouched)
{
    setParameter (filter->bypass, 1.0f);
    processRest();

    expectWet (settled, settled + fadeSamples, [&] (int i)
               { return 1.0 - (i - settled + 1) / (double) fadeSamples; });
    for (int i = settled + fadeSamples; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << "sample " << i;
}

TEST_P (BypassFixture, DelayedBypassHoldsTheFilteredSignalFor50msFirst)
{
    filter->delayedBypass = true;
    setParameter (filter->bypass, 1.0f);
    processRest();

    const auto fadeStart = settled + 2400;
    // A delay of 2400 samples, 50 ms at 48 kHz, at full wet before the fade begins.
    expectWet (settled, fadeStart, [] (int)
               { return 1.0; });
    expectWet (fadeStart, fadeStart + fadeSamples, [&] (int i)
               { return 1.0 - (i - fadeStart + 1) / (double) fadeSamples; });
    for (int i = fadeStart + fadeSamples; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << "sample " << i;
}

TEST_P (BypassFixture, SwitchingBackOnRestartsTheFilterFromZeroStateAndFadesItIn)
{
    filter->delayedBypass = true; // only delays switching off
    setParameter (filter->bypass, 1.0f);
    // Two fade lengths after the switch, so the bypass is fully dry before it is switched off
    // again.
    const auto on = settled + 2 * 4800;
    processInBlocks (*filter, output, GetParam(), settled, on - settled);
    setParameter (filter->bypass, 0.0f);
    processInBlocks (*filter, output, GetParam(), on, output.getNumSamples() - on);

    // The wet part is a freshly started filter's output from the switch on.
    auto fresh = makeFilter ({ "", IIRFilter::peak, 1000.0f, 12.0f, 1.0f, 12.0f }, fs);
    juce::AudioBuffer<float> wet (2, output.getNumSamples() - on);
    for (int ch = 0; ch < 2; ++ch)
        wet.copyFrom (ch, 0, input, ch, on, wet.getNumSamples());
    processInBlocks (*fresh, wet, maxBlock);

    for (int i = 0; i < wet.getNumSamples(); ++i)
    {
        // The wet share ramps as (i + 1) / 2400 and stays at 1 after that.
        const auto w = std::min (1.0, (i + 1) / (double) fadeSamples);
        ASSERT_NEAR (output.getSample (0, on + i), (1.0 - w) * input.getSample (0, on + i) + w * wet.getSample (0, i), 1.0e-4)
            << "sample " << i;
    }
}

TEST_P (BypassFixture, ABlockBetweenTheSwitchAndItsFadeStaysFiltered)
{
    // The host stores the switch, then the listeners run; a block may come in between.
    static_cast<juce::AudioProcessorParameter*> (filter->bypass)->setValue (1.0f);
    const auto next = settled + 4800;
    processInBlocks (*filter, output, GetParam(), settled, next - settled);
    // Until the listeners run, the filter stays fully wet.
    expectWet (settled, next, [] (int)
               { return 1.0; });

    // The notice starts the fade from this point, not from the moment the value was stored.
    filter->bypass->sendValueChangedMessageToListeners (1.0f);
    processInBlocks (*filter, output, GetParam(), next, output.getNumSamples() - next);
    expectWet (next, next + fadeSamples, [&] (int i)
               { return 1.0 - (i - next + 1) / (double) fadeSamples; });
}

TEST_P (BypassFixture, SettingTheBypassToItsCurrentStateDoesNothing)
{
    // The same blocks as the filter's: state within 1e-8 of zero is snapped at block ends.
    auto reference = makeFilter ({ "", IIRFilter::peak, 1000.0f, 12.0f, 1.0f, 12.0f }, fs);
    juce::AudioBuffer<float> expected (input);
    processInBlocks (*reference, expected, GetParam(), 0, settled);
    // Split at settled, as the fixture's blocks were.
    processInBlocks (*reference, expected, GetParam(), settled, expected.getNumSamples() - settled);

    setParameter (filter->bypass, 0.0f);
    // Bitwise equality: the node must not start any fade or change its processing.
    processRest();

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << "sample " << i;
}

// Single-sample, odd and full-size blocks.
INSTANTIATE_TEST_SUITE_P (BlockSizes, BypassFixture, testing::Values (1, 37, maxBlock));

//==============================================================================
namespace
{
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (IIRFilterBroadcast, EveryDesignIsAnnouncedOnTheMessageThread)
{
    // Two types, so the node has a type choice.
    IIRFilter filter (juce::Array<IIRFilter::Type> { IIRFilter::peak, IIRFilter::lowPass });
    filter.prepareToPlay (48000.0, maxBlock);
    ChangeCounter counter;
    filter.addChangeListener (&counter);
    // Drains notices from construction and preparation before counting.
    pumpMessages (20);
    counter.count = 0;

    setParameter (filter.gain, 6.0f);
    // The change listener is not called inside setParameter.
    EXPECT_EQ (counter.count, 0); // delivered asynchronously
    ASSERT_TRUE (pumpUntil ([&]
                            { return counter.count == 1; }));

    juce::Array<double> magnitudes;
    filter.getMagnitudeResponse ({ 1000.0 }, magnitudes);
    // The curve reflects the new gain: 6 dB at the 1 kHz centre.
    EXPECT_NEAR (toDecibels (magnitudes[0]), 6.0, 1.0e-3);

    // Two changes between blocks: one crossfade and at least one notice.
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    // Runs the current design once, so that the next changes start a crossfade.
    filter.processBlock (block, midi);
    counter.count = 0;
    // Plain value 1.0 is index 1, lowPass.
    setParameter (filter.type, 1.0f);
    setParameter (filter.cutoff, 500.0f);
    filter.processBlock (block, midi);
    // Two changes between blocks produce one new set beside the old one, not two.
    EXPECT_EQ (filter.getCascade().getNumSets(), 2);
    ASSERT_TRUE (pumpUntil ([&]
                            { return counter.count >= 1; }));
    pumpMessages (20);
    // The two changes give at most two notices.
    EXPECT_LE (counter.count, 2);

    // A design made on another thread (automation on the audio thread) is announced too.
    counter.count = 0;
    // Sets q from another thread and joins it. The notice must still arrive through the message
    // loop.
    std::thread ([&]
                 { setParameter (filter.q, 3.0f); })
        .join();
    EXPECT_TRUE (pumpUntil ([&]
                            { return counter.count == 1; }));

    // "display" changes nothing audible but still announces a design.
    counter.count = 0;
    setParameter (filter.display, 0.0f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return counter.count == 1; }));

    filter.removeChangeListener (&counter);
}

TEST (IIRFilterDesign, SectionsFollowTheSlope)
{
    struct Case
    {
        // For each case, the expected order of every stage in turn.
        IIRFilter::Type type;
        float slope;
        std::vector<size_t> orders;
        // Whether the last two stages share one coefficient object.
        bool secondOrderShared;
    };

    // Slope / 6 gives the order. For example, 54 gives 9: one first-order section and four
    // second-order ones. The Butterworth cases do not share.
    const Case cases[] = {
        { IIRFilter::lowPass, 6.0f, { 1 }, false },
        { IIRFilter::lowPass, 18.0f, { 1, 2 }, false },
        { IIRFilter::highPass, 24.0f, { 2, 2 }, true },
        { IIRFilter::highPass, 54.0f, { 1, 2, 2, 2, 2 }, true },
        { IIRFilter::lowPassButterworth, 6.0f, { 1 }, false },
        { IIRFilter::highPassButterworth, 48.0f, { 2, 2, 2, 2 }, false },
    };

    for (const auto& c : cases)
    {
        IIRFilter filter (c.type, false);
        setParameter (filter.slope, c.slope);
        filter.prepareToPlay (48000.0, maxBlock);

        const auto& stages = filter.getCascade().getNewestSet()->stages;
        ASSERT_EQ (stages.size(), c.orders.size()) << IIRFilter::getTypeText (c.type) << " " << c.slope;
        for (size_t i = 0; i < stages.size(); ++i)
            EXPECT_EQ (stages[i].coefficients->getFilterOrder(), c.orders[i]);
        if (c.secondOrderShared)
        {
            // Compares pointers, not values.
            EXPECT_EQ (stages[stages.size() - 1].coefficients, stages[stages.size() - 2].coefficients);
        }
    }

    // On a first-order section Q changes nothing.
    IIRFilter a (IIRFilter::lowPass, false), b (IIRFilter::lowPass, false);
    setParameter (a.slope, 6.0f);
    setParameter (b.slope, 6.0f);
    setParameter (b.q, 8.0f);
    juce::Array<double> ma, mb;
    // Called before prepareToPlay and again after it, so the arrays compared come from the same
    // calls on both nodes.
    a.getMagnitudeResponse ({ 100.0, 1000.0, 5000.0 }, ma);
    b.getMagnitudeResponse ({ 100.0, 1000.0, 5000.0 }, mb);
    a.prepareToPlay (48000.0, maxBlock);
    b.prepareToPlay (48000.0, maxBlock);
    a.getMagnitudeResponse ({ 100.0, 1000.0, 5000.0 }, ma);
    b.getMagnitudeResponse ({ 100.0, 1000.0, 5000.0 }, mb);
    // Bitwise equality: q must not reach a single first-order section.
    EXPECT_EQ (ma, mb);
}

TEST (IIRFilterDesign, SectionsCarryExactlyJucesDesigns)
{
    // The node designs without allocating, through JUCE's array forms; the sections must hold
    // the very numbers JUCE's own makers and FilterDesign give.
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Design = juce::dsp::FilterDesign<float>;
    constexpr double fs = 44100.0;
    const float cutoff = 777.0f, q = 2.5f, gainDb = -7.5f;
    // About 0.4217, the linear gain of -7.5 dB.
    const auto gainFactor = std::pow (10.0f, gainDb * 0.05f);

    // Builds the layout expected from JUCE's own makers: an odd order adds a first-order section
    // first, then order / 2 copies of one second-order design.
    const auto juceDesign = [&] (IIRFilter::Type type, int order)
    {
        juce::ReferenceCountedArray<Coefficients> sections;
        const auto pass = [&] (Coefficients::Ptr firstOrder, Coefficients::Ptr secondOrder)
        {
            if (order % 2 == 1)
                sections.add (firstOrder);
            for (int i = 0; i < order / 2; ++i)
                sections.add (secondOrder);
        };

        switch (type)
        {
            case IIRFilter::lowPass:
                pass (Coefficients::makeFirstOrderLowPass (fs, cutoff), Coefficients::makeLowPass (fs, cutoff, q));
                break;
            case IIRFilter::highPass:
                pass (Coefficients::makeFirstOrderHighPass (fs, cutoff), Coefficients::makeHighPass (fs, cutoff, q));
                break;
            case IIRFilter::lowPassButterworth:
                // Butterworth sections come from FilterDesign and each has its own pole pair.
                sections = Design::designIIRLowpassHighOrderButterworthMethod (cutoff, fs, order);
                break;
            case IIRFilter::highPassButterworth:
                sections = Design::designIIRHighpassHighOrderButterworthMethod (cutoff, fs, order);
                break;
            case IIRFilter::lowShelf:
                sections.add (Coefficients::makeLowShelf (fs, cutoff, q, gainFactor));
                break;
            case IIRFilter::highShelf:
                sections.add (Coefficients::makeHighShelf (fs, cutoff, q, gainFactor));
                break;
            default:
                sections.add (Coefficients::makePeakFilter (fs, cutoff, q, gainFactor));
                break;
        }
        return sections;
    };

    // Walks the type enum numerically from peak to highShelf.
    for (int t = IIRFilter::peak; t <= IIRFilter::highShelf; ++t)
        for (int order = 1; order <= 10; ++order)
        {
            const auto type = (IIRFilter::Type) t;
            // Types without a slope parameter are tried only at order 1.
            if ((IIRFilter::getParameterMask (type) & IIRFilter::slopeBit) == 0 && order > 1)
                continue;

            // A slope of 6 · order dB per octave.
            auto filter = makeFilter ({ "", type, cutoff, 6.0f * (float) order, q, gainDb }, fs);
            const auto expected = juceDesign (type, order);
            const auto& stages = filter->getCascade().getNewestSet()->stages;

            ASSERT_EQ ((int) stages.size(), expected.size()) << IIRFilter::getTypeText (type) << ", order " << order;
            // Exact float equality of every coefficient.
            for (int i = 0; i < expected.size(); ++i)
                EXPECT_EQ (stages[(size_t) i].coefficients->coefficients, expected[i]->coefficients)
                    << IIRFilter::getTypeText (type) << ", order " << order << ", section " << i;
        }
}

TEST (IIRFilterDesign, CutoffsAboveNyquistAreDesignedJustBelowIt)
{
    // At 32 kHz a 20 kHz cutoff is designed at 0.495 x 32 kHz = 15840 Hz. At Nyquist itself
    // these designs put poles on the unit circle (see the extreme settings below).
    constexpr double fs = 32000.0;
    const FilterCase cases[] = { { "", IIRFilter::lowShelf, 20000.0f, 12.0f, 0.707f, 6.0f },
                                 { "", IIRFilter::lowPass, 20000.0f, 12.0f, 0.707f, 0.0f } };

    for (const auto& c : cases)
    {
        auto filter = makeFilter (c, fs);
        juce::Array<double> magnitudes;
        filter->getMagnitudeResponse ({ 1000.0, 10000.0, 15000.0 }, magnitudes);

        // 0.495 · 32000 = 15840 Hz.
        const FilterCase designed { "", c.type, 15840.0f, c.slope, c.q, c.gainDb };
        EXPECT_NEAR (magnitudes[0], expectedMagnitude (designed, 1000.0, fs), 1.0e-3);
        EXPECT_NEAR (magnitudes[1], expectedMagnitude (designed, 10000.0, fs), 1.0e-3);
        EXPECT_NEAR (magnitudes[2], expectedMagnitude (designed, 15000.0, fs), 1.0e-3);

        auto buffer = makeSine (2, 16000, 0.5, 10000.0, fs);
        processInBlocks (*filter, buffer, maxBlock);
        // The processed sine must match the curve, not only getMagnitudeResponse.
        EXPECT_NEAR (steadyAmplitude (buffer.getReadPointer (0), 16000, 10000.0, fs, 0.2) / 0.5,
                     expectedMagnitude (designed, 10000.0, fs), 1.0e-3);
    }
}

TEST (IIRFilterDesign, TheDefaultPeakIsFlat)
{
    // true adds the display parameter. The gain stays at its default of 0 dB.
    IIRFilter filter (IIRFilter::peak, true);
    filter.prepareToPlay (44100.0, maxBlock);
    juce::Array<double> frequencies, magnitudes;
    // 20 Hz upwards by factors of 1.5, up to just below 22 kHz.
    for (double f = 20.0; f < 22000.0; f *= 1.5)
        frequencies.add (f);
    filter.getMagnitudeResponse (frequencies, magnitudes);
    ASSERT_EQ (magnitudes.size(), frequencies.size());
    for (auto m : magnitudes)
        EXPECT_NEAR (m, 1.0, 1.0e-6);
}

// An editor may draw the curve before the host prepares the plug-in: it shows the design at the
// rate a filter starts with.
TEST (IIRFilterDesign, BeforeAPrepareTheCurveIsTheDesignAtTheStartingRate)
{
    const FilterCase c { "", IIRFilter::peak, 1000.0f, 12.0f, 1.0f, 6.0f };
    IIRFilter unprepared (c.type, false);
    setParameter (unprepared.cutoff, c.cutoff);
    setParameter (unprepared.q, c.q);
    setParameter (unprepared.gain, c.gainDb);
    // A copy prepared at 44.1 kHz. The unprepared curve must match it within 1e-9.
    const auto prepared = makeFilter (c, 44100.0);

    const juce::Array<double> frequencies { 100.0, 1000.0, 10000.0 };
    juce::Array<double> expected, magnitudes;
    prepared->getMagnitudeResponse (frequencies, expected);
    unprepared.getMagnitudeResponse (frequencies, magnitudes);

    ASSERT_EQ (magnitudes.size(), frequencies.size());
    for (int i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR (magnitudes[i], expected[i], 1.0e-9) << frequencies[i];
}

//==============================================================================
TEST (IIRFilterParameters, AMultiTypeNodeHasTheUnionOfParametersInOrder)
{
    IIRFilter filter (juce::Array<IIRFilter::Type> { IIRFilter::peak, IIRFilter::highPassButterworth });

    juce::StringArray ids, names;
    for (auto* p : filter.getParameters())
    {
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
        names.add (p->getName (100));
    }
    // The union in a fixed order, whichever types contribute a parameter.
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "display", "type", "cutoff", "slope", "q", "gain", "crossFadeTime" }));
    EXPECT_EQ (names, juce::StringArray ({ "Bypass", "Display in EQ curve view", "Type", "Cutoff", "Slope", "Q", "Gain", "Cross Fade Time" }));
    // Only the node's own types, in the order given.
    EXPECT_EQ (filter.type->choices, juce::StringArray ({ "Peak", "High Pass Butterworth" }));
    EXPECT_EQ (filter.type->getCurrentChoiceName(), "Peak");

    IIRFilter peakOnly (IIRFilter::peak, false);
    ids.clear();
    for (auto* p : peakOnly.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    // A single type with false: no display, no type choice, and no slope for a peak.
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "cutoff", "q", "gain", "crossFadeTime" }));

    IIRFilter butterworth (IIRFilter::lowPassButterworth, true);
    ids.clear();
    for (auto* p : butterworth.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "display", "cutoff", "slope", "crossFadeTime" }));

    // Matched against the ID lists above: 3 is cutoff and slope, 7 adds q, and 13 is cutoff, q and
    // gain.
    EXPECT_EQ (IIRFilter::getParameterMask (IIRFilter::peak), 13);
    EXPECT_EQ (IIRFilter::getParameterMask (IIRFilter::highPass), 7);
    EXPECT_EQ (IIRFilter::getParameterMask (IIRFilter::lowPassButterworth), 3);
    // An out-of-range type gives a placeholder text.
    EXPECT_EQ (IIRFilter::getTypeText ((IIRFilter::Type) 9), "???");
}

TEST (IIRFilterParameters, TextsReadBackAsTheirValues)
{
    IIRFilter filter (juce::Array<IIRFilter::Type> { IIRFilter::peak, IIRFilter::lowPass });

    EXPECT_EQ (filter.slope->getCurrentValueAsText(), "12");
    EXPECT_EQ (filter.q->getCurrentValueAsText(), "1.000");
    EXPECT_EQ (filter.gain->getCurrentValueAsText(), "0.00");
    EXPECT_EQ (filter.crossFadeTime->getCurrentValueAsText(), "0.050");
    // 1000 Hz is shown in kHz with one decimal.
    EXPECT_EQ (filter.cutoff->getCurrentValueAsText(), "1.0k");
    EXPECT_EQ (filter.cutoff->getLabel(), "Hz");
    EXPECT_EQ (filter.slope->getLabel(), "dB/oct");
    EXPECT_EQ (filter.crossFadeTime->getLabel(), "seconds");
    // Skewed ranges centre on q 1.0 and 0.1 s.
    EXPECT_NEAR (filter.q->convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (filter.crossFadeTime->convertTo0to1 (0.1f), 0.5f, 1.0e-6f);

    setParameter (filter.slope, 18.0f);
    setParameter (filter.gain, 3.5f);
    EXPECT_EQ (filter.slope->getCurrentValueAsText(), "18");
    // Positive gains show their sign.
    EXPECT_EQ (filter.gain->getCurrentValueAsText(), "+3.50");

    // Saved state carries display texts: every parameter must read its own text back.
    for (auto* p : filter.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        for (auto v : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            ranged->setValue (v);
            const auto text = ranged->getCurrentValueAsText();
            // The parsed value must format back to the identical text.
            const auto back = ranged->getValueForText (text);
            EXPECT_EQ (ranged->getText (back, 100), text) << ranged->getParameterID() << " at " << v;
        }
    }
}

TEST (IIRFilterParameters, FrequencyTexts)
{
    // 999.6 rounds to 1000, so it switches to the kHz form.
    const std::pair<float, const char*> toText[] = { { 440.0f, "440" }, { 999.4f, "999" }, { 999.6f, "1.0k" }, { 3000.0f, "3.0k" }, { 12345.0f, "12.3k" }, { 20.0f, "20" } };
    for (auto [hz, text] : toText)
        EXPECT_EQ (tqfx::frequencyToText (hz, 0), text) << hz;

    // Parsing accepts k, K and a kHz unit.
    const std::pair<const char*, float> fromText[] = { { "2.5k", 2500.0f }, { "2.5K", 2500.0f }, { "250", 250.0f }, { "3.0k", 3000.0f }, { "1 kHz", 1000.0f } };
    for (auto [text, hz] : fromText)
        EXPECT_FLOAT_EQ (tqfx::textToFrequency (text), hz) << text;
}

//==============================================================================
TEST (IIRFilterChannels, ChannelsBeyondTheFirstTwoPassUntouched)
{
    auto filter = makeFilter ({ "", IIRFilter::lowPass, 500.0f, 24.0f, 0.707f, 0.0f }, 48000.0);
    auto buffer = makeNoise (4, 4800, 0.5f);
    const juce::AudioBuffer<float> original (buffer);
    // Four channels in 100-sample blocks.
    processInBlocks (*filter, buffer, 100);

    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    // Channel 0 did change, so the filter ran.
    EXPECT_NE (buffer.getSample (0, 4000), original.getSample (0, 4000));
}

TEST (IIRFilterRealtime, ProcessingDoesNotAllocate)
{
    for (auto blockSize : { 1, 37, maxBlock })
    {
        IIRFilter filter (juce::Array<IIRFilter::Type> { IIRFilter::peak, IIRFilter::highPassButterworth });
        // Makes the bypass hold its wet output before fading, as in the bypass tests.
        filter.delayedBypass = true;
        filter.prepareToPlay (48000.0, maxBlock);
        auto buffer = makeNoise (2, 48000, 0.5f);

        auto processCounting = [&] (int start, int length)
        {
            AllocationCounter counter;
            processInBlocks (filter, buffer, blockSize, start, length);
            return counter.count();
        };

        EXPECT_EQ (processCounting (0, 4800), 0);
        // Index 1 of this node's types, highPassButterworth. A slope of 60 is order 10.
        setParameter (filter.type, 1.0f);
        setParameter (filter.slope, 60.0f);
        EXPECT_EQ (processCounting (4800, 4800), 0) << "crossfade, block " << blockSize;
        setParameter (filter.cutoff, 300.0f);
        processInBlocks (filter, buffer, blockSize, 9600, 100);
        // Comes 100 samples after the previous change, while that crossfade still runs.
        setParameter (filter.cutoff, 3000.0f); // three sets at once
        EXPECT_EQ (processCounting (9700, 4800), 0) << "double crossfade, block " << blockSize;
        setParameter (filter.bypass, 1.0f);
        // 9600 samples cover the delayed bypass's 2400-sample hold and its 2400-sample fade.
        EXPECT_EQ (processCounting (14500, 9600), 0) << "bypass fade, block " << blockSize;
        setParameter (filter.bypass, 0.0f);
        EXPECT_EQ (processCounting (24100, 9600), 0) << "bypass fade in, block " << blockSize;

        // Resets may come on the audio thread too; one in the middle of a crossfade.
        setParameter (filter.cutoff, 500.0f);
        processInBlocks (filter, buffer, blockSize, 33700, 64);
        AllocationCounter counter;
        filter.reset();
        EXPECT_EQ (counter.count(), 0);
    }
}

TEST (IIRFilterRealtime, AutomationOnEveryBlockAllocatesNothingAndKeepsTheSetsBounded)
{
    // As a host automates on the audio thread: a new design before every block. The long fade
    // keeps every set alive, so the changes run into the cascade's limit of sets.
    for (auto blockSize : { 1, 32, maxBlock })
    {
        IIRFilter filter (juce::Array<IIRFilter::Type> { IIRFilter::peak, IIRFilter::highPassButterworth });
        // A 0.5 s fade is 24000 samples, so sets outlive many blocks of changes.
        setParameter (filter.crossFadeTime, 0.5f);
        filter.prepareToPlay (48000.0, maxBlock);
        auto buffer = makeNoise (2, 48000, 0.5f);
        processInBlocks (filter, buffer, blockSize, 0, 4800); // the constructor's allocations are done

        // One knob changes per block, cycling through all four.
        const std::array<juce::RangedAudioParameter*, 4> knobs { filter.cutoff, filter.gain, filter.q, filter.slope };
        int allocations = 0, mostSets = 0;

        // The audio thread is not the message thread: designs made there must not post messages.
        std::thread audioThread ([&]
                                 {
                                     juce::MidiBuffer midi;

                                     // Only whole blocks. n counts blocks, so the knob choice and
                                     // type toggles follow it.
                                     for (int pos = 4800, n = 0; pos + blockSize <= buffer.getNumSamples(); pos += blockSize, ++n)
                                     {
                                         juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, pos, blockSize);
                                         AllocationCounter counter;
                                         auto* knob = knobs[(size_t) n % knobs.size()];
                                         // Normalised values from 0.1 to 0.9 that change every
                                         // block.
                                         knob->setValueNotifyingHost (0.5f + 0.4f * std::sin ((float) n * 0.01f));
                                         // Every 997 blocks the type flips between its two
                                         // choices.
                                         if (n % 997 == 0)
                                             setParameter (filter.type, (float) ((n / 997) % 2));
                                         filter.processBlock (block, midi);
                                         allocations += counter.count();
                                         // The most sets alive after any block.
                                         mostSets = std::max (mostSets, filter.getCascade().getNumSets());
                                     } });
        audioThread.join();

        EXPECT_EQ (allocations, 0) << "block " << blockSize;
        EXPECT_LE (mostSets, tqfx::CrossfadingIIRCascade::maxSets) << "block " << blockSize;
        // Checks that the output is finite throughout.
        EXPECT_TRUE (allFiniteAndNormal (buffer)) << "block " << blockSize;
    }
}

//==============================================================================
TEST (IIRFilterRobustness, NonFiniteInputDoesNotPoisonTheFilter)
{
    const FilterCase cases[] = { { "", IIRFilter::peak, 1000.0f, 12.0f, 4.0f, 12.0f },
                                 { "", IIRFilter::highPassButterworth, 200.0f, 48.0f, 1.0f, 0.0f },
                                 { "", IIRFilter::lowPass, 2000.0f, 60.0f, 2.0f, 0.0f },
                                 { "", IIRFilter::lowShelf, 300.0f, 12.0f, 0.707f, -12.0f } };
    constexpr double fs = 48000.0;

    for (const auto& c : cases)
        for (bool midChange : { false, true })
        {
            auto filter = makeFilter (c, fs);
            auto buffer = makeSine (2, 48000, 0.5, 1000.0, fs);
            // 4800 samples, 0.1 s, to settle on the 1 kHz sine.
            processInBlocks (*filter, buffer, 128, 0, 4800);

            if (midChange) // a crossfade and a bypass fade are running too
            {
                setParameter (filter->cutoff, c.cutoff * 1.5f);
                setParameter (filter->bypass, 1.0f);
            }

            // All three bad samples fall in the block from 4800 to 4927. The infinities sit on its
            // last sample.
            for (auto [ch, i, value] : { std::tuple<int, int, float> { 0, 4810, std::numeric_limits<float>::quiet_NaN() },
                                         { 1, 4927, std::numeric_limits<float>::infinity() },
                                         { 0, 4927, -std::numeric_limits<float>::infinity() } })
                buffer.setSample (ch, i, value);
            // One 128-sample block holding the bad samples.
            processInBlocks (*filter, buffer, 128, 4800, 128);

            if (midChange)
                setParameter (filter->bypass, 0.0f);

            // A view of everything after the bad block.
            juce::AudioBuffer<float> after (buffer.getArrayOfWritePointers(), 2, 4928, 48000 - 4928);
            processInBlocks (*filter, after, 128);
            EXPECT_TRUE (allFiniteAndNormal (after)) << IIRFilter::getTypeText (c.type) << (midChange ? " changing" : "");

            auto steady = c;
            if (midChange)
                steady.cutoff *= 1.5f;
            // Channel 1 held an infinity, and its 1 kHz level must still match the design within
            // 0.001.
            EXPECT_NEAR (steadyAmplitude (after.getReadPointer (1), after.getNumSamples(), 1000.0, fs, 0.2),
                         0.5 * expectedMagnitude (steady, 1000.0, fs), 1.0e-3);
        }
}

TEST (IIRFilterRobustness, ExtremeSettingsStayStable)
{
    const IIRFilter::Type types[] = { IIRFilter::peak, IIRFilter::lowPass, IIRFilter::highPass,
                                      IIRFilter::lowPassButterworth, IIRFilter::highPassButterworth,
                                      IIRFilter::lowShelf, IIRFilter::highShelf };

    // At 32 kHz the highest cutoff is designed at Nyquist.
    for (auto fs : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        // 0.25 s of noise with seed 3, reused for every setting at this rate.
        const auto noise = makeNoise (2, (int) (0.25 * fs), 0.5f, 3);

        for (auto t : types)
            for (auto cutoff : { 20.0f, 20000.0f })
                for (auto slope : { 6.0f, 60.0f })
                    for (auto q : { 0.1f, 10.0f })
                        for (auto gainDb : { -24.0f, 24.0f })
                        {
                            // A parameter the type lacks runs only at its first value, so no
                            // setting repeats.
                            if (((IIRFilter::getParameterMask (t) & IIRFilter::slopeBit) == 0 && slope > 6.0f) || ((IIRFilter::getParameterMask (t) & IIRFilter::qBit) == 0 && q > 0.1f) || ((IIRFilter::getParameterMask (t) & IIRFilter::gainBit) == 0 && gainDb > 0.0f))
                                continue;

                            auto filter = makeFilter ({ "", t, cutoff, slope, q, gainDb }, fs);
                            // 0.25 s of noise followed by 2 s of silence.
                            juce::AudioBuffer<float> buffer (2, (int) (2.25 * fs));
                            buffer.clear();
                            for (int ch = 0; ch < 2; ++ch)
                                buffer.copyFrom (ch, 0, noise, ch, 0, noise.getNumSamples());
                            {
                                const juce::ScopedNoDenormals noDenormals; // as the plug-in runs its graph
                                processInBlocks (*filter, buffer, maxBlock);
                            }

                            // Finite throughout, and decaying once the input stops (five Q-10 sections at
                            // 20 Hz ring at +100 dB for seconds, a 24 dB peak at Q 10 decays by only 5 per second).
                            const juce::String what = IIRFilter::getTypeText (t) + " " + juce::String (cutoff) + " Hz, slope " + juce::String (slope) + ", q " + juce::String (q) + ", " + juce::String (gainDb) + " dB at " + juce::String (fs);
                            SCOPED_TRACE (what);
                            ASSERT_TRUE (allFiniteAndNormal (buffer));
                            const auto window = (int) (0.1 * fs);
                            // Two 0.1 s windows: one ending 1 s before the end, and one at the
                            // very end.
                            juce::AudioBuffer<float> earlier (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples() - window - (int) fs, window);
                            juce::AudioBuffer<float> last (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples() - window, window);
                            // The last window's peak must be at most half the earlier one's, or
                            // below 1e-6.
                            EXPECT_LE (peak (last), std::max (0.5f * peak (earlier), 1.0e-6f));
                        }
    }
}
