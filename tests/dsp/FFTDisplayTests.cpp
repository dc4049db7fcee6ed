/*
 * Exercises the analyser processor through one fixture, which sets its choice and ranged
 * parameters, prepares it, and gives it a logarithmic display area 1000 pixels wide and 300 high.
 * feed then pushes a sine whose phase carries on from call to call, and the tests read back
 * getBands and getSpectrumPoints. The tests cover peak level and position, frame timing, the
 * per-frame attack, hold and release, band merging, and the empty and invalid cases. They also
 * check that audio passes through untouched without allocation, that size changes made while
 * blocks run are handled, that non-finite input does no lasting harm, and the parameter texts.
 * Several settings, such as the frame rate and the amplitude range's validity, only take effect at
 * the next reset or prepare.
 */
#include "DspTestUtilities.h"

#include <tqfx/FFTDisplay.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qelo::test;
using namespace qelo::test::dsp;
using tqfx::FFTDisplay;

namespace
{
// Largest block passed to prepareToPlay. Every block size used in this file is at most this.
constexpr int maxBlock = 512;

// Selects a choice by its text. If the text is not among the choices, ASSERT_GE fails the test,
// prints the text and returns from this helper only.
void setChoice (juce::AudioParameterChoice* choice, const juce::String& text)
{
    const auto index = choice->choices.indexOf (text);
    ASSERT_GE (index, 0) << text;
    // The index is mapped through the choice's range. For example, index 3 of eight choices
    // becomes the normalised value 3/7.
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
}

// One analyser serves every case of a test. fed keeps counting across feed calls, and across
// display.reset(), so consecutive feeds continue one sine.
struct AnalyserFixture : testing::Test
{
    // Parameters are set before prepareToPlay and setDisplayArea, so the preparation and the band
    // layout see them.
    void prepare (double rate, const juce::String& size = "1024", const juce::String& fps = "30",
                  float minPixels = 0.0f, float lowestHz = 20.0f)
    {
        sampleRate = rate;
        setChoice (display.fftSize, size);
        setChoice (display.targetFPS, fps);
        setParameter (display.minPixelsPerBand, minPixels);
        display.prepareToPlay (rate, maxBlock);
        // The x axis spans lowestHz to 20 kHz on a log scale. From 20 Hz that is three decades
        // over 1000 pixels, which the first test's x check relies on.
        display.setDisplayArea (tqfx::makeLogRange (lowestHz, 20000.0f), { 0.0f, 0.0f, 1000.0f, 300.0f });
    }

    /** Feeds a sine (or silence for amplitude 0) to both channels, continuing its phase. */
    void feed (int numSamples, double amplitude, double frequency, int blockSize = maxBlock)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        // Phase step per sample. For example, 3000 Hz at 48 kHz gives 2π/16.
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        for (int i = 0; i < numSamples; ++i)
        {
            // Offsetting the index by fed continues the phase of the previous call. An amplitude
            // of 0 gives exact silence.
            const auto x = (float) (amplitude * std::sin (w * (double) (fed + i)));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        fed += numSamples;
        // With the default start and length, processInBlocks covers the whole buffer.
        processInBlocks (display, buffer, blockSize);
    }

    // Returns the first band whose inclusive bin range holds bin. It returns null for a bin
    // outside every band, such as one dropped below the range.
    const FFTDisplay::Band* bandHolding (const juce::Array<FFTDisplay::Band>& bands, int bin)
    {
        for (auto& b : bands)
            if (b.firstBin <= bin && bin <= b.lastBin)
                return &b;
        return nullptr;
    }

    FFTDisplay display;
    double sampleRate = 48000.0;
    juce::int64 fed = 0;
};
} // namespace

//==============================================================================
TEST_F (AnalyserFixture, ASineShowsItsPeakInItsBandAtTheRightLevel)
{
    struct Case
    {
        const char* size;
        const char* window;
        int bin;
    };
    // Each bin is an integer, so the frequency falls exactly on a bin centre. The sizes run from
    // 128 to 16384 points.
    const Case cases[] = { { "128", "Rectangular", 5 }, { "1024", "Rectangular", 40 }, { "1024", "Hann", 123 }, { "16384", "Rectangular", 700 }, { "4096", "Hann", 800 } };

    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + c.size + ", " + c.window);
            // The same display serves every rate and case, so its state is reset before this
            // case's window, attack and size are applied.
            display.reset();
            setChoice (display.windowingMethod, c.window);
            // An attack of 0 lets the level reach its target in the first frame. A nonzero attack
            // ramps it per frame, as the attack test shows.
            setParameter (display.attack, 0.0f);
            prepare (rate, c.size);

            const auto n = juce::String (c.size).getIntValue();
            // For example, 48000 / 1024 * 40 = 1875 Hz.
            const auto frequency = rate / n * c.bin;
            // Two FFT lengths of steady sine, in 37-sample blocks, so frames straddle block
            // boundaries.
            feed (2 * n, 1.0, frequency, 37);

            // Both channels full scale at a bin centre: 0.5 times the window's mean value.
            double windowMean = 1.0;
            // A symmetric Hann window over n points sums to 0.5n - 0.5. Its mean is therefore 0.5
            // - 0.5/n, for example 0.49951 at 1024 points, giving an expected level of about
            // 0.2498.
            if (juce::String (c.window) == "Hann")
            {
                windowMean = 0.0;
                for (int i = 0; i < n; ++i)
                    windowMean += 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
                windowMean /= n;
            }

            const auto bands = display.getBands();
            const auto* band = bandHolding (bands, c.bin);
            ASSERT_NE (band, nullptr);
            EXPECT_NEAR (band->level, 0.5 * windowMean, 2.0e-3);

            // Ignores the peak band and any band starting within two bins of it, where the
            // window's main lobe spreads energy. Every other band must be 40 dB below the peak.
            float loudestElsewhere = 0.0f;
            for (auto& b : bands)
                if (&b != band && std::abs (b.firstBin - c.bin) > 2)
                    loudestElsewhere = std::max (loudestElsewhere, b.level);
            EXPECT_LT (loudestElsewhere, 0.01f * band->level);

            // Its point: -6 dB (rectangular) on the default -50..0 dB scale, drawn from the top.
            const auto points = display.getSpectrumPoints();
            // There is one point per band, so a band's index is also its point's index.
            ASSERT_EQ (points.size(), bands.size());
            const auto index = (int) (band - bands.begin());
            const auto db = 20.0 * std::log10 (0.5 * windowMean);
            // Decibels are mapped over -50..0 and drawn downwards from the top. A rectangular peak
            // at -6.02 dB lands at (1 - 43.98/50) * 300 ≈ 36.1 pixels.
            EXPECT_NEAR (points[index].y, (1.0 - (db + 50.0) / 50.0) * 300.0, 0.05);
            // For 1875 Hz: ln(93.75) / ln(1000) * 1000 ≈ 657.3 pixels.
            EXPECT_NEAR (points[index].x, std::log (frequency / 20.0) / std::log (1000.0) * 1000.0, 0.05);
        }
}

// Checks, for each frame-rate choice and block size, that the first frame comes after exactly 1024
// samples and later frames every hop.
TEST_F (AnalyserFixture, FramesComeEveryHop)
{
    struct Case
    {
        const char* fps;
        int hop;
    };
    // At 48 kHz: 1600 samples per frame at 30 fps is capped to the FFT length; 60 fps gives 800.
    const Case cases[] = { { "30", 1024 }, { "60", 800 }, { "45", 1024 }, { "0", 1024 } };

    for (const auto& c : cases)
        for (auto blockSize : { 1, 37, maxBlock })
        {
            // A fresh analyser per case, so the frame counter starts at 0 and the FFT size is its
            // default of 1024.
            FFTDisplay analyser;
            setChoice (analyser.targetFPS, c.fps);
            analyser.prepareToPlay (48000.0, maxBlock);

            // Silence is enough here, since only the frame count is checked.
            juce::AudioBuffer<float> buffer (2, 1023 + 5 * c.hop);
            buffer.clear();
            // 1023 samples fall one short of a 1024-point frame, whatever the block size. The next
            // single sample completes it.
            processInBlocks (analyser, buffer, blockSize, 0, 1023);
            EXPECT_EQ (analyser.getFrameCounter(), 0u);
            processInBlocks (analyser, buffer, blockSize, 1023, 1);
            EXPECT_EQ (analyser.getFrameCounter(), 1u);
            // Four more hops give frames two to five.
            processInBlocks (analyser, buffer, blockSize, 1024, 4 * c.hop);
            EXPECT_EQ (analyser.getFrameCounter(), 5u) << c.fps << " fps, block " << blockSize;

            // The counter survives a reset; the FIFO starts again from silence.
            analyser.reset();
            EXPECT_EQ (analyser.getFrameCounter(), 5u);
            // After the reset, 1023 samples again make no frame, so the FIFO has refilled from
            // empty rather than kept its content.
            processInBlocks (analyser, buffer, blockSize, 0, 1023);
            EXPECT_EQ (analyser.getFrameCounter(), 5u);
        }
}

TEST_F (AnalyserFixture, ATargetFrameRateChangeWaitsForTheNextReset)
{
    prepare (48000.0, "1024", "30");
    // Changed after prepare, so the hop stays 1024 until the next reset.
    setChoice (display.targetFPS, "60");
    feed (1024 + 4 * 1024, 0.0, 100.0);
    EXPECT_EQ (display.getFrameCounter(), 5u); // still a hop of 1024

    display.reset();
    // After the reset the hop is 800: a full 1024 samples for the first frame, then four hops of
    // 800, bring the count from 5 to 10.
    feed (1024 + 4 * 800, 0.0, 100.0);
    EXPECT_EQ (display.getFrameCounter(), 10u);
}

TEST_F (AnalyserFixture, AttackHoldAndReleaseRunPerFrame)
{
    // 1024 points at 48 kHz without overlap: 46.875 frames per second, so 100 ms is 4.6875
    // frames: a hold of 5 frames and a coefficient of 2^(-1 / 4.6875) per frame.
    setParameter (display.attack, 100.0f);
    setParameter (display.hold, 100.0f);
    setParameter (display.release, 100.0f);
    setChoice (display.windowingMethod, "Rectangular");
    prepare (48000.0);

    // About 0.8626 per frame.
    const auto c = std::pow (2.0, -1.0 / 4.6875);
    const int bin = 64;
    // Bin 64, which is 3000 Hz.
    const auto frequency = 48000.0 / 1024 * bin;

    double expected = 0.0;
    for (int frame = 0; frame < 8; ++frame)
    {
        // With a hop of 1024 and a frame rate of 30, each 1024-sample feed yields one frame.
        feed (1024, 1.0, frequency);
        // The level moves towards 0.5 by a factor of c per frame. After frame 0 it is 0.5 * (1 -
        // c) ≈ 0.0687.
        expected = 0.5 + (expected - 0.5) * c;
        const auto bands = display.getBands();
        EXPECT_NEAR (bandHolding (bands, bin)->level, expected, 1.0e-3) << "attack frame " << frame;
    }

    const auto held = expected;
    for (int frame = 1; frame <= 9; ++frame)
    {
        feed (1024, 0.0, frequency);
        // During silent frames 1 to 4 the level stays at held. From frame 5 it falls by c per
        // frame.
        if (frame >= 5)
            expected *= c;
        const auto bands = display.getBands();
        EXPECT_NEAR (bandHolding (bands, bin)->level, expected, 1.0e-4) << "silent frame " << frame;
    }
    // Five decays give held * c^5 ≈ 0.477 * held.
    EXPECT_LT (expected, held * 0.5);
}

//==============================================================================
TEST_F (AnalyserFixture, WithoutAMinimumEveryBinIsABandAndTwoBelowTheRangeRemain)
{
    // From 200 Hz, bins 0 to 4 (up to 187.5 Hz) at 1024 points and 48 kHz lie below the range.
    prepare (48000.0, "1024", "30", 0.0f, 200.0f);
    // With no minimum pixel spacing, bands are not merged.
    const auto bands = display.getBands();

    ASSERT_GT (bands.size(), 3);
    // Bins 0 to 2 are dropped. Bins 3 and 4 are kept as bands with x = -1, which marks them as
    // below the visible range.
    EXPECT_EQ (bands[0].firstBin, 3);
    EXPECT_EQ (bands[1].firstBin, 4);
    EXPECT_EQ (bands[0].x, -1.0f);
    EXPECT_EQ (bands[1].x, -1.0f);
    EXPECT_GE (bands[2].x, 0.0f);

    for (int i = 0; i < bands.size(); ++i)
    {
        EXPECT_EQ (bands[i].firstBin, 3 + i);
        EXPECT_EQ (bands[i].lastBin, 3 + i);
        // 48000 / 1024 = 46.875 Hz per bin, and each band's frequency is its bin's centre.
        EXPECT_FLOAT_EQ (bands[i].frequency, 46.875f * (3 + i));
    }

    // The last band is the first at or beyond the right edge: 20 kHz lies between bins 426 and 427.
    EXPECT_EQ (bands.getLast().firstBin, 427);
    // 20000 / 46.875 ≈ 426.7, so bin 427 is the first at or beyond the right edge. Its x is
    // exactly the right edge, 1000.
    EXPECT_EQ (bands.getLast().x, 1000.0f);
}

TEST_F (AnalyserFixture, BandsMergeUntilTheyAreAMinimumNumberOfPixelsApart)
{
    for (auto minPixels : { 1.0f, 2.5f, 4.0f })
    {
        // At 8192 points and 48 kHz a bin is about 5.86 Hz wide, so the top octaves hold many bins
        // per pixel.
        prepare (48000.0, "8192", "30", minPixels, 20.0f);
        const auto bands = display.getBands();
        const auto binWidth = 48000.0 / 8192;
        SCOPED_TRACE (minPixels);

        for (int i = 0; i + 1 < bands.size(); ++i)
        {
            // Neighbours cover neighbouring bins, and in range (but for the edge band) keep their distance.
            EXPECT_EQ (bands[i + 1].firstBin, bands[i].lastBin + 1);
            // Skips below-range bands (x < 0), and skips the last pair because the edge band may
            // sit closer.
            if (bands[i].x >= 0.0f && i + 2 < bands.size())
            {
                EXPECT_GE (bands[i + 1].x - bands[i].x, minPixels) << "band " << i;
            }

            // A merged band sits at the geometric mean of its outer bins.
            const auto& b = bands[i];
            // For example, bins 100 to 103 give sqrt(100 * 103) * 5.86 ≈ 594.6 Hz.
            const auto expected = b.firstBin == b.lastBin ? b.firstBin * binWidth
                                                          : std::sqrt (b.firstBin * binWidth * b.lastBin * binWidth);
            EXPECT_NEAR (b.frequency, expected, 1.0e-3 * expected + 1.0e-3);
        }

        // Dense bins at the top merged: far fewer bands than bins, bounded by the width.
        EXPECT_LE (bands.size(), 1000.0f / minPixels + 3);
        // 4096 is the Nyquist bin at 8192 points. 20 kHz is near bin 3413, so the last band starts
        // well below 4096.
        EXPECT_LT (bands.getLast().firstBin, 4096);
    }
}

TEST_F (AnalyserFixture, AnEmptyAreaOrAnInvalidAmplitudeRangeGivesNoPoints)
{
    prepare (48000.0);
    EXPECT_FALSE (display.getSpectrumPoints().isEmpty());

    // Zero width: neither bands nor points.
    display.setDisplayArea (tqfx::makeLogRange (20.0f, 20000.0f), { 0.0f, 0.0f, 0.0f, 300.0f });
    EXPECT_TRUE (display.getBands().isEmpty());
    EXPECT_TRUE (display.getSpectrumPoints().isEmpty());
    // Zero height: bands may exist, but there are no points.
    display.setDisplayArea (tqfx::makeLogRange (20.0f, 20000.0f), { 0.0f, 0.0f, 400.0f, 0.0f });
    EXPECT_TRUE (display.getSpectrumPoints().isEmpty());
    display.setDisplayArea (tqfx::makeLogRange (20.0f, 20000.0f), { 0.0f, 0.0f, 400.0f, 200.0f });
    EXPECT_FALSE (display.getSpectrumPoints().isEmpty());

    // Minimum at or above maximum: no points, and no bands from the next reset on.
    setParameter (display.ampMin, 2.0f);
    EXPECT_TRUE (display.getSpectrumPoints().isEmpty());
    display.reset();
    // The range is valid again at -40 dB, but the bands were not built at the last reset, so
    // points only return after another reset.
    setParameter (display.ampMin, 0.01f);
    EXPECT_TRUE (display.getSpectrumPoints().isEmpty());
    display.reset();
    EXPECT_FALSE (display.getSpectrumPoints().isEmpty());
}

TEST_F (AnalyserFixture, PointsFollowTheAmplitudeRangeAndClampToIt)
{
    setChoice (display.windowingMethod, "Rectangular");
    prepare (48000.0);
    // -40 dB is 0.01 and -10 dB is about 0.316. A skew of 2 squares the proportion, as computed
    // below.
    setParameter (display.ampMin, (float) std::pow (10.0, -40.0 / 20.0));
    setParameter (display.ampMax, (float) std::pow (10.0, -10.0 / 20.0));
    setParameter (display.ampSkew, 2.0f);
    // Amplitude 0.2 at bin 100 (4687.5 Hz). Two frames of sine.
    feed (2048, 0.2, 48000.0 / 1024 * 100);

    const auto bands = display.getBands();
    const auto points = display.getSpectrumPoints();
    for (int i = 0; i < bands.size(); ++i)
    {
        // Levels are floored at 1e-5 so silent bands give a finite -100 dB, then clamped to the
        // range so they draw at the bottom, 300.
        const auto db = juce::jlimit (-40.0, -10.0, 20.0 * std::log10 (std::max (1.0e-5, (double) bands[i].level)));
        const auto proportion = std::pow ((db + 40.0) / 30.0, 2.0); // skew 2
        EXPECT_NEAR (points[i].y, (1.0 - proportion) * 300.0, 0.05) << "band " << i;
    }
    // Half the amplitude, as in the first test: 0.1, or -20 dB. Its proportion is (20/30)^2 ≈
    // 0.444, so y ≈ 166.7.
    EXPECT_NEAR (bandHolding (bands, 100)->level, 0.1f, 1.0e-3f);
}

//==============================================================================
TEST_F (AnalyserFixture, AudioPassesUntouchedAndProcessingDoesNotAllocate)
{
    // 16384 points at 60 fps gives a hop of 800, far below the FFT length.
    prepare (48000.0, "16384", "60", 1.0f);
    auto buffer = makeNoise (2, 48000, 0.5f);
    const juce::AudioBuffer<float> original (buffer);

    for (auto blockSize : { 1, 37, maxBlock })
    {
        AllocationCounter counter;
        // Each block size reprocesses the same first 16000 samples. The counter covers only this
        // call.
        processInBlocks (display, buffer, blockSize, 0, 16000);
        EXPECT_EQ (counter.count(), 0) << blockSize;
    }
    processInBlocks (display, buffer, maxBlock, 16000, 32000);
    // 32000 samples at a hop of 800 give 40 hops, showing that analysis ran.
    EXPECT_GE (display.getFrameCounter(), 40u);

    // The host's bypass path resets the graph in every block: with an unchanged layout that
    // rebuilds the bands in the storage they had.
    {
        AllocationCounter counter;
        display.reset();
        EXPECT_EQ (counter.count(), 0);
    }

    // Bitwise equality: the analyser must not write to the audio.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

// A preset changing the FFT size on the message thread while blocks run elsewhere: the resize
// happens on the message thread, never in a block.
TEST_F (AnalyserFixture, ASizeChangeOnTheMessageThreadNeverAllocatesInABlock)
{
    // Makes this test thread the message thread, so the setChoice calls below run there.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    prepare (48000.0, "1024", "60");
    // One block reused for every call. It stays valid because the analyser leaves audio unchanged.
    auto buffer = makeNoise (2, maxBlock, 0.5f);

    std::atomic<bool> stop { false };
    std::atomic<int> blockAllocations { 0 };
    std::atomic<int> blocks { 0 };
    // Processes blocks until stopped, adding each block's allocation count to the shared atomic.
    std::thread audio ([&]
                       {
                           juce::MidiBuffer midi;
                           while (! stop.load())
                           {
                               AllocationCounter counter;
                               display.processBlock (buffer, midi);
                               blockAllocations += counter.count();
                               ++blocks;
                           } });

    // Sizes alternate between large and small, so both growth and shrinking occur while blocks
    // run.
    const juce::String sizes[] = { "16384", "128", "8192", "256", "4096", "1024" };
    for (int round = 0; round < 20; ++round)
        for (const auto& size : sizes)
        {
            const auto before = blocks.load();
            setChoice (display.fftSize, size);
            // Waits until the audio thread has run three blocks after each change, so every size
            // is processed before the next change.
            while (blocks.load() < before + 3)
                std::this_thread::yield();
        }

    stop = true;
    audio.join();
    EXPECT_EQ (blockAllocations.load(), 0);

    // The last size holds: a 1024-point analysis makes a frame per 1024 samples at most.
    const auto framesBefore = display.getFrameCounter();
    // Two 512-sample blocks give the final 1024-point size 1024 new samples, enough for at least
    // one frame.
    processInBlocks (display, buffer, maxBlock, 0, maxBlock);
    processInBlocks (display, buffer, maxBlock, 0, maxBlock);
    EXPECT_GE (display.getFrameCounter(), framesBefore + 1);
    // Removes the MessageManager this test created.
    juce::MessageManager::deleteInstance();
}

TEST_F (AnalyserFixture, NonFiniteInputDoesNotPoisonTheLevels)
{
    setChoice (display.windowingMethod, "Rectangular");
    setParameter (display.attack, 0.0f);
    // 60 fps gives a hop of 800 at 1024 points.
    prepare (48000.0, "1024", "60");
    const auto frequency = 48000.0 / 1024 * 64;
    const auto inf = std::numeric_limits<float>::infinity();

    // NaN, infinities, and finite samples so large that the transform overflows to infinity.
    const std::vector<float> badRuns[] = { { std::numeric_limits<float>::quiet_NaN() }, { inf }, { -inf, -inf }, { 3.0e38f, 3.0e38f, 3.0e38f, 3.0e38f } };

    for (const auto& run : badRuns)
    {
        // Re-establishes the 0.5 peak before each bad run.
        feed (4096, 1.0, frequency);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        for (size_t i = 0; i < run.size(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, 10 + (int) i, run[i]);
        processInBlocks (display, block, 64);

        // 4096 samples of clean sine afterwards must restore finite levels everywhere and the
        // bin-64 level within 0.002.
        feed (4096, 1.0, frequency);
        const auto bands = display.getBands();
        for (auto& b : bands)
            ASSERT_TRUE (std::isfinite (b.level)) << run[0] << " at " << b.firstBin;
        EXPECT_NEAR (bandHolding (bands, 64)->level, 0.5f, 2.0e-3f);
        for (auto& p : display.getSpectrumPoints())
            ASSERT_TRUE (std::isfinite (p.y));
    }
}

//==============================================================================
TEST (AnalyserParameters, IdsDefaultsAndTexts)
{
    FFTDisplay display;

    juce::StringArray ids, texts;
    for (auto* p : display.getParameters())
    {
        // Every parameter is expected to be a RangedAudioParameter, so the cast result is used
        // without a null check.
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
        texts.add (p->getCurrentValueAsText());
    }
    // The order of getParameters, which is also the order of saved state.
    EXPECT_EQ (ids, juce::StringArray ({ "fftSize", "windowingMethod", "windowingBeta", "ampMin", "ampMax", "ampSkew", "attack",
                                         "hold", "release", "targetFPS", "minPixelsPerBand", "curveFactorX", "curveFactorY" }));
    EXPECT_EQ (texts.joinIntoString ("|"), "1024|Hamming|0.0000000|-50.00|0.00|1.000|0.000|100.000|100.000|30|1.00|0.2500|0.2500");
    EXPECT_EQ (display.fftSize->choices, juce::StringArray ({ "128", "256", "512", "1024", "2048", "4096", "8192", "16384" }));
    EXPECT_EQ (display.windowingMethod->choices,
               juce::StringArray ({ "Rectangular", "Triangular", "Hann", "Hamming", "Blackman", "Blackman-Harris", "Flat Top", "Kaiser" }));
    EXPECT_EQ (display.targetFPS->choices, juce::StringArray ({ "0", "10", "20", "30", "45", "60" }));
    EXPECT_EQ (display.getParameters()[1]->getName (100), "Windowing Method");
    EXPECT_EQ (display.windowingBeta->getName (100), "Beta (for Kaiser windowing only)");
    EXPECT_EQ (display.hold->getLabel(), "ms");
    // Skewed ranges put the defaults at the midpoint of the normalised range.
    EXPECT_NEAR (display.ampSkew->convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (display.release->convertTo0to1 (100.0f), 0.5f, 1.0e-6f);
    EXPECT_EQ (tqfx::text4Decimals (0.5f, 0), "0.5000");

    for (auto* p : display.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        for (auto v : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
        {
            // setValue changes the value without notifying listeners. The text round trip only
            // needs the stored value.
            ranged->setValue (v);
            const auto text = ranged->getCurrentValueAsText();
            // Each text must convert back to a value whose text is the same.
            EXPECT_EQ (ranged->getText (ranged->getValueForText (text), 100), text) << ranged->getParameterID();
        }
    }
}
