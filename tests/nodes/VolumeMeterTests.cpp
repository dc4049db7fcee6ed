/*
 * Tests a level meter node by feeding it synthetic sample blocks through helpers and reading its
 * normalised level back, usually rescaled into plain units. A small wrapper fixes a linear 0..2
 * scale and drives most tests in one order: set parameters, prepare, run blocks, then read right
 * after refreshing the millisecond counter, because a reading also depends on the time since the
 * last block. The remaining tests cover scale mappings, range flagging, mode and window resets,
 * timed decay between blocks, the periodic RMS resynchronisation, non-finite input, allocation and
 * locking in processBlock, and the round trip of stored state.
 */
#include "NodeTestUtilities.h"

#include <TestHelpers.h>
#include <tqfx/VolumeMeter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using nodetest::makeStateElement;
using nodetest::runBlocks;
using nodetest::setPlain;
using tqfx::VolumeMeter;

// Decibels to linear gain, e.g. -20 dB gives 10^-1 = 0.1 and +6 dB about 1.995.
float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

/** A meter on a linear 0..2 scale, so that its proportion is half its level. */
struct LinearMeter
{
    // Attack 0 makes a rise instant, while hold and release default to 100 ms; every parameter is
    // set before prepareToPlay, whose 512 is the block size the meter is prepared for.
    explicit LinearMeter (double rate, float attackMs = 0.0f, float holdMs = 100.0f, float releaseMs = 100.0f)
        : sampleRate (rate)
    {
        // Choice 0 is Linear (the choice list is checked further down), so with min 0 and max 2 a
        // level of 1 maps to a proportion of 0.5.
        setPlain (*meter.scaleMode, 0.0f);
        setPlain (*meter.min, 0.0f);
        setPlain (*meter.max, 2.0f);
        setPlain (*meter.attack, attackMs);
        setPlain (*meter.hold, holdMs);
        setPlain (*meter.release, releaseMs);
        meter.prepareToPlay (rate, 512);
    }

    // Every channel gets the same constant sample, and the count is cut into blocks of blockSize;
    // with the default of 37, counts such as 4800 end in a partial block.
    void run (int numSamples, float value, int blockSize = 37)
    {
        runBlocks (meter, numSamples, blockSize, [value] (int, int)
                   { return value; });
    }

    /** The level views read right after a block (the block's time stamp refreshed first). */
    float level (int channel = 0)
    {
        // Multiplying by max undoes the mapping only while min is 0 and skew is 1; the skew test
        // therefore reads getNormalisedLevel directly.
        return meter.getNormalisedLevel (channel) * meter.max->get();
    }

    /** Processes one block with a fresh time stamp, then reads the level. */
    float runAndRead (int numSamples, float value, int blockSize = 37)
    {
        juce::Time::getMillisecondCounter(); // brings the approximate counter the block uses up to date
        run (numSamples, value, blockSize);
        return level();
    }

    double sampleRate;
    VolumeMeter meter;
};

//==============================================================================
TEST (VolumeMeter, PeakLevelHoldsThenHalvesEveryReleaseTime)
{
    // holdSamples and halfLifeSamples are the hold and release times in samples, e.g. 50 ms at 96
    // kHz is 4800 and 25 ms is 2400.
    struct Case
    {
        double rate;
        float holdMs, releaseMs;
        int holdSamples, halfLifeSamples;
    };

    const Case cases[] = {
        { 48000.0, 100.0f, 100.0f, 4800, 4800 },
        { 44100.0, 100.0f, 100.0f, 4410, 4410 },
        { 96000.0, 50.0f, 25.0f, 4800, 2400 },
        { 48000.0, 0.0f, 50.0f, 0, 2400 }, // no hold: release from the first silent sample
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, hold " << c.holdMs << " ms");
        LinearMeter m (c.rate, 0.0f, c.holdMs, c.releaseMs);

        // Attack 0: one full-scale sample sets the level at once.
        EXPECT_FLOAT_EQ (m.runAndRead (1, 1.0f, 1), 1.0f);

        // The per-sample release multiplier, which halves the level after halfLifeSamples steps:
        // for 4800 samples it is 0.5^(1/4800), about 0.999856.
        const auto releaseStep = std::pow (0.5, 1.0 / c.halfLifeSamples);
        // The full-scale sample resets the hold count, and the hold-th silent sample is the first
        // to release; with no hold that is already the first silent sample, and the max keeps
        // firstReleased - 1 from going negative.
        const auto firstReleased = std::max (c.holdSamples, 1); // the silent sample that first releases

        // Held up to the sample before, then one release step exactly at it.
        EXPECT_FLOAT_EQ (m.runAndRead (firstReleased - 1, 0.0f), 1.0f);
        // With attack 0 the level was exactly 1, so a single release step leaves releaseStep
        // itself.
        EXPECT_NEAR (m.runAndRead (1, 0.0f), releaseStep, 1.0e-6);

        // Then a halving every release time; the coefficient is single precision, so its rounding
        // grows with the number of steps.
        EXPECT_NEAR (m.runAndRead (c.halfLifeSamples - 1, 0.0f), 0.5, 0.5 * (1.0e-4 + c.halfLifeSamples * 1.0e-7));
        EXPECT_NEAR (m.runAndRead (c.halfLifeSamples, 0.0f), 0.25, 0.25 * (1.0e-4 + 2 * c.halfLifeSamples * 1.0e-7));
    }
}

TEST (VolumeMeter, PeakLevelFollowsTheSampleBySampleRuleAtEveryBlockSize)
{
    // Bursts of noise and pauses, so that holds run out and releases run, with an instant and a
    // slow attack; the meter is checked after every block against the rule applied sample by
    // sample.
    for (const auto attackMs : { 0.0f, 2.0f })
        for (const auto blockSize : { 1, 37, 64, 200, 512 })
        {
            SCOPED_TRACE (testing::Message() << "attack " << attackMs << " ms, blocks of " << blockSize);
            // Hold 5 ms is 240 samples, which is short next to the 1500-sample stretches of the
            // signal, so every quiet stretch reaches release.
            LinearMeter m (48000.0, attackMs, 5.0f, 20.0f);
            // The reference rebuilds the coefficients from the parameters: an attack of 0.001 ms
            // or less counts as instant (coefficient 0); otherwise the factor halves the distance
            // once per attack time, e.g. 2 ms at 48 kHz is 96 samples, giving exp(-ln 2 / 96).
            const auto attack = m.meter.attack->get() > 0.001f ? (float) std::exp (-std::log (2.0) / (m.meter.attack->get() / 1000.0 * 48000.0)) : 0.0f;
            const auto release = (float) std::exp (-std::log (2.0) / (m.meter.release->get() / 1000.0 * 48000.0));
            // Hold is rounded to whole samples: 5 ms at 48 kHz is exactly 240.
            const auto hold = juce::roundToInt (m.meter.hold->get() / 1000.0 * 48000.0);

            // Seeding with the block size makes each run's noise repeatable.
            juce::Random random (blockSize);
            std::vector<float> signal (24000);
            // Every third stretch of 1500 samples is near silence at ±0.001; the others are noise
            // up to ±0.5.
            for (int i = 0; i < (int) signal.size(); ++i)
                signal[(size_t) i] = ((i / 1500) % 3 == 2 ? 0.001f : 0.5f) * (random.nextFloat() * 2.0f - 1.0f);

            // Reference state per channel: the level and the samples counted since the last rise.
            float level[2] {};
            int counter[2] {};

            for (int start = 0; start < (int) signal.size(); start += blockSize)
            {
                const auto n = std::min (blockSize, (int) signal.size() - start);
                // Channel 1 carries -0.5 times channel 0, so its absolute values differ and each
                // channel is checked against its own reference.
                runBlocks (m.meter, n, n, [&] (int ch, int i)
                           { return ch == 0 ? signal[(size_t) (start + i)] : -0.5f * signal[(size_t) (start + i)]; });

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        // The reference works on the absolute value, matching the meter's reading
                        // of channel 1's negative samples.
                        const auto v = std::abs ((ch == 0 ? 1.0f : -0.5f) * signal[(size_t) (start + i)]);
                        // The reference rule: a sample above the level moves the level toward it
                        // by the attack factor and restarts the hold count; any other sample
                        // advances the count and, once the count reaches hold, moves the level
                        // toward the sample by the release factor.
                        if (v > level[ch])
                        {
                            level[ch] = v + (level[ch] - v) * attack;
                            counter[ch] = 0;
                        }
                        else if (++counter[ch] >= hold)
                        {
                            level[ch] = v + (level[ch] - v) * release;
                        }
                    }

                // The check is exact: m.level multiplies by max 2, a power of two, so any
                // difference in rounding order between block sizes fails here.
                ASSERT_EQ (m.level (0), level[0]) << "after sample " << start + n;
                ASSERT_EQ (m.level (1), level[1]) << "after sample " << start + n;
            }
        }
}

TEST (VolumeMeter, AttackRisesByHalfTheDistanceEveryAttackTime)
{
    // Attack 10 ms at 48 kHz is 480 samples, so from 0 the level covers half the way to 1 (0.5)
    // and then half of what remains (0.75).
    LinearMeter m (48000.0, 10.0f);
    EXPECT_NEAR (m.runAndRead (480, 1.0f), 0.5, 1.0e-4);
    EXPECT_NEAR (m.runAndRead (480, 1.0f), 0.75, 1.0e-4);
}

TEST (VolumeMeter, ChannelsAreMeasuredApart)
{
    LinearMeter m (48000.0);
    juce::Time::getMillisecondCounter();
    // Channel 0's -0.5 must read as 0.5, so the level is taken from the sample's magnitude,
    // separately for each channel.
    runBlocks (m.meter, 100, 32, [] (int ch, int)
               { return ch == 0 ? -0.5f : 0.25f; });
    EXPECT_NEAR (m.level (0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (m.level (1), 0.25f, 1.0e-6f);
}

TEST (VolumeMeter, RmsOfAConstantRisesUntilTheWindowIsFull)
{
    struct Case
    {
        double rate;
        float windowMs;
        int windowSamples;
    };

    // windowSamples is the window in samples; 3 ms at 44.1 kHz is 132.3, and the case expects 132.
    for (const auto& c : { Case { 48000.0, 10.0f, 480 }, Case { 44100.0, 3.0f, 132 }, Case { 96000.0, 100.0f, 9600 } })
    {
        SCOPED_TRACE (c.rate);
        LinearMeter m (c.rate);
        // Choice 1 of calcMode is RMS and 0 is Peak, as the mode loops further down also set it.
        setPlain (*m.meter.calcMode, 1.0f);
        setPlain (*m.meter.rmsWindow, c.windowMs);

        const auto half = c.windowSamples / 2;
        // Before the window fills, the squares seen so far are still averaged over the full
        // window: half a window of 0.5 reads 0.5 × sqrt(0.5), about 0.354.
        EXPECT_NEAR (m.runAndRead (half, 0.5f), 0.5 * std::sqrt ((double) half / c.windowSamples), 1.0e-5);
        EXPECT_NEAR (m.runAndRead (c.windowSamples - half, 0.5f), 0.5, 1.0e-5);
        // Once full, old samples leave as new ones enter, so a constant stays at its own value.
        EXPECT_NEAR (m.runAndRead (3 * c.windowSamples, 0.5f), 0.5, 1.0e-5);
    }
}

TEST (VolumeMeter, RmsOfASineIsItsAmplitudeOverRootTwo)
{
    LinearMeter m (48000.0);
    setPlain (*m.meter.calcMode, 1.0f);
    setPlain (*m.meter.rmsWindow, 100.0f); // 4800 samples: a whole number of 1 kHz periods
    juce::Time::getMillisecondCounter();
    // At 48 kHz a 1 kHz sine has 48 samples per period; 9600 samples fill the window twice over.
    runBlocks (m.meter, 9600, 512, [] (int, int i)
               { return 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0); });
    // 0.8 / sqrt 2 is about 0.566.
    EXPECT_NEAR (m.level(), 0.8 / std::sqrt (2.0), 1.0e-4);
}

//==============================================================================
TEST (VolumeMeter, ScalesTurnLevelsIntoProportionsAndBack)
{
    struct Case
    {
        const char* what;
        int scale;
        float min, max, skew;
        float level, proportion;
        bool invertible;
    };

    // Worked cases: -20 dB on -50..0 dB is (-20 + 50) / 50 = 0.6, and skew 2 squares that to 0.36;
    // -15 dB on -36..+6 dB is 21 / 42 = 0.5; 0.5 on linear 0..2 is 0.25, and skew 0.5 takes its
    // square root, giving 0.5. Levels outside the range, silence included, clamp to 0 or 1, so
    // those cases cannot be inverted.
    const Case cases[] = {
        { "decibel, -20 dB", 1, gainOf (-50.0f), 1.0f, 1.0f, 0.1f, 0.6f, true },
        { "decibel, -50 dB", 1, gainOf (-50.0f), 1.0f, 1.0f, gainOf (-50.0f), 0.0f, true },
        { "decibel, above the top", 1, gainOf (-50.0f), 1.0f, 1.0f, 2.0f, 1.0f, false },
        { "decibel, below the bottom", 1, gainOf (-50.0f), 1.0f, 1.0f, 1.0e-4f, 0.0f, false },
        { "decibel, silence", 1, gainOf (-50.0f), 1.0f, 1.0f, 0.0f, 0.0f, false },
        { "decibel, skew 2", 1, gainOf (-50.0f), 1.0f, 2.0f, 0.1f, 0.36f, true },
        { "decibel, -36 to +6 dB", 1, gainOf (-36.0f), gainOf (6.0f), 1.0f, gainOf (-15.0f), 0.5f, true },
        { "linear", 0, 0.0f, 2.0f, 1.0f, 0.5f, 0.25f, true },
        { "linear, skew 0.5", 0, 0.0f, 2.0f, 0.5f, 0.5f, 0.5f, true },
        { "linear, above the top", 0, 0.0f, 2.0f, 1.0f, 3.0f, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VolumeMeter meter;
        meter.prepareToPlay (48000.0, 512);
        setPlain (*meter.scaleMode, (float) c.scale);
        setPlain (*meter.min, c.min);
        setPlain (*meter.max, c.max);
        setPlain (*meter.skew, c.skew);

        EXPECT_FALSE (meter.rangeInvalid);
        EXPECT_NEAR (meter.levelToProportion (c.level), c.proportion, 1.0e-5f);
        if (c.invertible)
        {
            // The tolerance is relative plus a small absolute part, so levels near the bottom of
            // the scale are not held to an impossibly tight bound.
            EXPECT_NEAR (meter.proportionToLevel (c.proportion), c.level, c.level * 1.0e-4f + 1.0e-6f);
        }
    }
}

TEST (VolumeMeter, CustomScaleInterpolatesInDecibels)
{
    using Point = VolumeMeter::ScalePoint;
    // Points pair a decibel value with a proportion; given to the constructor, they add a Custom
    // choice to scaleMode and select it.
    VolumeMeter meter (juce::Array<Point> (Point { -60.0f, 0.0f }, Point { -20.0f, 0.5f }, Point { 0.0f, 1.0f }));
    meter.prepareToPlay (48000.0, 512);

    EXPECT_EQ (meter.scaleMode->getCurrentChoiceName(), "Custom (match graphics asset)");
    EXPECT_FALSE (meter.rangeInvalid);

    // -40 dB lies halfway between the points at -60 and -20 dB, so it maps to 0.25; -10 dB lies
    // halfway between -20 and 0 dB, so it maps to 0.75. Below the first point or above the last,
    // the result clamps to 0 or 1.
    EXPECT_NEAR (meter.levelToProportion (gainOf (-40.0f)), 0.25f, 1.0e-5f);
    EXPECT_NEAR (meter.levelToProportion (gainOf (-10.0f)), 0.75f, 1.0e-5f);
    EXPECT_EQ (meter.levelToProportion (gainOf (-70.0f)), 0.0f);
    EXPECT_EQ (meter.levelToProportion (gainOf (3.0f)), 1.0f);
    EXPECT_NEAR (meter.proportionToLevel (0.75f), gainOf (-10.0f), 1.0e-6f);
    EXPECT_NEAR (meter.proportionToLevel (0.25f), gainOf (-40.0f), 1.0e-7f);

    // Without points the choice list has only Linear and Decibel, and Decibel is the default.
    VolumeMeter plain;
    EXPECT_EQ (plain.scaleMode->choices, juce::StringArray ({ "Linear", "Decibel" }));
    EXPECT_EQ (plain.scaleMode->getCurrentChoiceName(), "Decibel");
}

TEST (VolumeMeter, EmptyOrReversedRangeIsFlaggedUntilMended)
{
    struct Case
    {
        int scale;
        float min, max;
    };

    // An empty range (min equal to max) and a reversed one (min above max), in both the decibel
    // and the linear scale.
    for (const auto& c : { Case { 1, 1.0f, 1.0f }, Case { 1, 2.0f, 0.5f }, Case { 0, 1.0f, 1.0f }, Case { 0, 3.0f, 1.0f } })
    {
        VolumeMeter meter;
        meter.prepareToPlay (48000.0, 512);
        setPlain (*meter.scaleMode, (float) c.scale);
        setPlain (*meter.min, c.min);
        setPlain (*meter.max, c.max);
        EXPECT_TRUE (meter.rangeInvalid);

        // Even with the range flagged, the mapping must return a finite value.
        const auto p = meter.levelToProportion (0.5f);
        EXPECT_TRUE (std::isfinite (p));

        // The flag is recomputed on each change of min or max: 0.1 lies below every max used here,
        // so the range becomes valid; max 0.1 then empties it again, and max 4 mends it.
        setPlain (*meter.min, 0.1f);
        EXPECT_FALSE (meter.rangeInvalid);
        setPlain (*meter.max, 0.1f);
        EXPECT_TRUE (meter.rangeInvalid);
        setPlain (*meter.max, 4.0f);
        EXPECT_FALSE (meter.rangeInvalid);
    }
}

//==============================================================================
TEST (VolumeMeter, SkewChangeKeepsTheLevelWhileModeAndWindowChangesStartAfresh)
{
    LinearMeter m (48000.0);
    m.runAndRead (64, 1.0f);
    // Level 1 on a linear 0..2 scale is proportion 0.5.
    const auto linear = m.meter.getNormalisedLevel (0);
    EXPECT_NEAR (linear, 0.5f, 1.0e-6f);

    // Skew acts on the stored level without a new block: 0.5 with skew 2 reads 0.25.
    setPlain (*m.meter.skew, 2.0f);
    EXPECT_NEAR (m.meter.getNormalisedLevel (0), linear * linear, 1.0e-5f);

    setPlain (*m.meter.calcMode, 0.0f); // the same mode: nothing happens
    EXPECT_NEAR (m.meter.getNormalisedLevel (0), linear * linear, 1.0e-5f);

    // Switching to RMS clears the level to 0, unlike setting the mode that is already active.
    setPlain (*m.meter.calcMode, 1.0f);
    EXPECT_EQ (m.meter.getNormalisedLevel (0), 0.0f);

    setPlain (*m.meter.skew, 1.0f);
    m.runAndRead (1000, 0.5f);
    // A new window clears the level as well; 20 ms at 48 kHz is 960 samples.
    setPlain (*m.meter.rmsWindow, 20.0f);
    EXPECT_EQ (m.meter.getNormalisedLevel (0), 0.0f);
    EXPECT_NEAR (m.runAndRead (480, 0.5f), 0.5 * std::sqrt (0.5), 1.0e-5); // half of the new 960-sample window
}

TEST (VolumeMeter, ViewsSeeTheLevelFallOnceBlocksStop)
{
    // Hold 0 lets the decay start with no wait beyond the one the test's comments describe.
    LinearMeter m (48000.0, 0.0f, 0.0f, 100.0f);
    const auto before = juce::Time::getMillisecondCounter();
    m.run (16, 1.0f, 16);

    // Within 100 ms of the last block nothing changes.
    const auto early = m.level();
    const auto earlyAt = juce::Time::getMillisecondCounter();
    // The check runs only when fewer than 90 ms have passed, since a delayed thread could already
    // have crossed the 100 ms mark.
    if (earlyAt - before < 90)
    {
        EXPECT_NEAR (early, 1.0f, 1.0e-6f);
    }

    // At 300 ms: two release half-lives, counted from 100 ms after the block.
    while (juce::Time::getMillisecondCounter() < before + 300)
        juce::Thread::sleep (5);
    const auto first = m.level();
    const auto firstAt = juce::Time::getMillisecondCounter();
    EXPECT_LE (first, 0.25f + 1.0e-3f);
    // Lower bound: one halving per 100 ms over the elapsed time minus the first 100 ms, with 1e-3
    // of slack.
    EXPECT_GE (first, std::pow (0.5f, (float) (firstAt - before - 100) / 100.0f) - 1.0e-3f);

    // Later calls carry on from the previous one.
    while (juce::Time::getMillisecondCounter() < firstAt + 100)
        juce::Thread::sleep (5);
    const auto second = m.level();
    const auto secondAt = juce::Time::getMillisecondCounter();
    EXPECT_LE (second, first * 0.5f + 1.0e-3f);
    // The second reading decays from the first, over the time between the two reads plus one
    // millisecond of slack.
    EXPECT_GE (second, first * std::pow (0.5f, (float) (secondAt - firstAt + 1) / 100.0f) - 1.0e-3f);

    // A block ends the decay: the next reading is the new level.
    EXPECT_NEAR (m.runAndRead (16, 0.75f, 16), 0.75f, 1.0e-6f);
}

TEST (VolumeMeter, RmsRunningSumIsResynchronisedEveryMillionSamples)
{
    for (const auto rms : { true, false })
    {
        SCOPED_TRACE (rms ? "RMS" : "peak");
        LinearMeter m (48000.0);
        setPlain (*m.meter.calcMode, rms ? 1.0f : 0.0f);

        // The lines are written by a 500 ms timer on the message thread, this one. Where none may
        // come, a wait past the timer's period only gives a wrong line the chance to show; where
        // two must, the wait ends once they are there.
        std::ostringstream written;
        // Counts the lines written so far, ignoring trailing whitespace.
        const auto linesWritten = [&]
        { return juce::StringArray::fromLines (juce::String (written.str()).trimEnd()).size(); };
        // std::cout now writes into the local stream; it is restored before the assertions below,
        // and before the stream goes out of scope at the end of the iteration.
        auto* const standardOutput = std::cout.rdbuf (written.rdbuf());

        // 1,000,000 samples: no refresh yet.
        m.run (1000000, 0.3f, 4000);
        qelo::test::pumpMessages (600);
        const auto beforeRefresh = written.str();
        written.str ({});

        // The sample after the millionth triggers the resynchronisation; in RMS mode exactly two
        // lines must appear, and in peak mode none.
        m.run (1, 0.3f, 1);
        if (rms)
            qelo::test::pumpUntil ([&]
                                   { return linesWritten() >= 2; },
                                   10000);
        else
            qelo::test::pumpMessages (600);
        const auto atRefresh = written.str();
        std::cout.rdbuf (standardOutput);

        EXPECT_EQ (beforeRefresh, "");

        if (rms)
        {
            const auto lines = juce::StringArray::fromLines (juce::String (atRefresh).trimEnd());
            ASSERT_EQ (lines.size(), 2) << atRefresh;
            for (const auto& line : lines)
            {
                EXPECT_TRUE (line.startsWith ("Refreshed RMS with error ")) << line;
                const auto number = line.fromFirstOccurrenceOf ("error ", false, false);
                // The text after "error " may hold only digits, signs, a point and an exponent,
                // and its magnitude must stay below 1e-6.
                EXPECT_TRUE (number.containsOnly ("0123456789.-+e")) << line;
                EXPECT_LT (std::abs (number.getDoubleValue()), 1.0e-6);
            }
        }
        else
        {
            EXPECT_EQ (atRefresh, "");
        }

        // After the resynchronisation both modes still read a constant 0.3.
        EXPECT_NEAR (m.runAndRead (480, 0.3f), 0.3f, 1.0e-5f);
    }
}

//==============================================================================
TEST (VolumeMeter, RecoversFromNonFiniteAndHugeSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float bad;
        int channel; // -1 both
    };

    // Channel -1 puts the bad value on both channels; 100 is a finite but huge sample.
    const Case cases[] = { { nan, -1 }, { nan, 1 }, { inf, -1 }, { -inf, 0 }, { 100.0f, -1 } }; // 100: +40 dBFS

    for (const auto rms : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << (rms ? "RMS " : "peak ") << c.bad << " on channel " << c.channel);
            LinearMeter m (48000.0);
            setPlain (*m.meter.calcMode, rms ? 1.0f : 0.0f);

            // 4800 samples of 0.25 give the meter a settled level before the bad block.
            m.run (4800, 0.25f);
            runBlocks (m.meter, 64, 64, [&c] (int ch, int)
                       { return c.channel < 0 || c.channel == ch ? c.bad : 0.25f; });
            EXPECT_TRUE (std::isfinite (m.meter.getNormalisedLevel (0)));
            EXPECT_TRUE (std::isfinite (m.meter.getNormalisedLevel (1)));

            // Huge levels release at 100 ms per halving; three seconds bring them back, to within
            // where single-precision release steps stop (below half an ulp: 4e-4 relative here).
            m.run (3 * 48000, 0.25f, 512);
            EXPECT_NEAR (m.runAndRead (512, 0.25f), 0.25f, 0.25f * 5.0e-4f);
            // Channel 1 is read straight after channel 0, which was read with a fresh time stamp.
            EXPECT_NEAR (m.level (1), 0.25f, 0.25f * 5.0e-4f);
        }
    }
}

TEST (VolumeMeter, AnInfiniteSampleShowsFullScaleInPeakModeAndNaNShowsNothing)
{
    // An infinity is a real over: the meter goes to the top of its scale (never below 0 dBFS);
    // a NaN carries no level. Both in the channel they arrive in only.
    struct Case
    {
        const char* what;
        int scale;
        float min, max;
    };

    // The middle scale tops out at -6 dBFS, which checks that an infinity still pins the reading
    // to the top when the top lies below 0 dBFS.
    const Case scales[] = { { "decibel -96..+6 dB", 1, gainOf (-96.0f), gainOf (6.0f) },
                            { "decibel -60..-6 dB", 1, gainOf (-60.0f), gainOf (-6.0f) },
                            { "linear 0..2", 0, 0.0f, 2.0f } };

    for (const auto& c : scales)
        for (const auto bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", " << bad);
            VolumeMeter meter;
            setPlain (*meter.scaleMode, (float) c.scale);
            setPlain (*meter.min, c.min);
            setPlain (*meter.max, c.max);
            // Here prepareToPlay follows the parameter changes.
            meter.prepareToPlay (48000.0, 512);

            juce::Time::getMillisecondCounter();
            // A single bad sample at index 100 on channel 0; with the default hold of 100 ms (4800
            // samples) the peak it leaves is still held when the 480 samples end.
            runBlocks (meter, 480, 37, [bad] (int ch, int i)
                       { return ch == 0 && i == 100 ? bad : 0.01f; });

            const auto left = meter.getNormalisedLevel (0);
            // Channel 1 carries only 0.01, so it must read exactly that level's proportion.
            EXPECT_NEAR (meter.getNormalisedLevel (1), meter.levelToProportion (0.01f), 1.0e-5f);

            if (std::isnan (bad))
                EXPECT_NEAR (left, meter.levelToProportion (0.01f), 1.0e-5f);
            else
                EXPECT_EQ (left, 1.0f);
        }
}

TEST (VolumeMeter, RmsStaysFiniteWhenTheRunningSumRoundsBelowZero)
{
    // These three samples leave the running sum at about -5.6e-17 once they have left the window.
    LinearMeter m (48000.0, 0.0f, 0.0f, 100.0f);
    // Hold 0 and release 100 ms from the constructor, now in RMS mode with the default 10 ms
    // (480-sample) window.
    setPlain (*m.meter.calcMode, 1.0f);
    const float samples[] = { 0.8938124775886536f, 2.5322047804365866e-05f, -0.5086010694503784f };
    runBlocks (m.meter, 3, 3, [&samples] (int, int i)
               { return samples[i]; });

    // The 2000 silent samples push all three samples out of the window, leaving only the rounding
    // residue in the running sum.
    const auto level = m.runAndRead (2000, 0.0f);
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_LT (level, 0.05f); // releasing from about 0.047
    // 5000 samples of 0.5 fill the window many times over, so the reading returns to 0.5.
    EXPECT_NEAR (m.runAndRead (5000, 0.5f), 0.5f, 1.0e-5f);
}

TEST (VolumeMeter, WindowShorterThanOneSampleReadsSilence)
{
    LinearMeter m (4000.0);
    setPlain (*m.meter.calcMode, 1.0f);
    // 4 kHz is the sample rate here, so 0.1 ms is 0.4 samples.
    setPlain (*m.meter.rmsWindow, 0.1f); // 0.4 samples rounds to none
    // A window of no samples reads exactly 0 even with a steady 0.5 at the input.
    EXPECT_EQ (m.runAndRead (1000, 0.5f), 0.0f);
}

//==============================================================================
TEST (VolumeMeter, ProcessBlockNeitherAllocatesNorChangesTheAudio)
{
    for (const auto rms : { false, true })
    {
        VolumeMeter meter;
        setPlain (*meter.calcMode, rms ? 1.0f : 0.0f);
        meter.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (const auto blockSize : { 1, 37, 512 })
        {
            // With avoidReallocating set to true, the buffer keeps its 512-sample storage while
            // shrinking, so no allocation happens outside processBlock.
            buffer.setSize (2, blockSize, false, false, true);
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, std::sin (0.01f * (float) i));
                buffer.setSample (1, i, 0.5f);
            }
            // The copy is made before the counter exists, so its own allocation is not counted.
            const juce::AudioBuffer<float> original (buffer);

            qelo::test::AllocationCounter allocations;
            for (int n = 0; n < 100; ++n)
                meter.processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0) << "block size " << blockSize;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
        }
    }
}

TEST (VolumeMeter, BlocksDoNotWaitForAViewHoldingTheScaleAndStillMeasure)
{
    VolumeMeter meter;
    setPlain (*meter.scaleMode, 0.0f);
    setPlain (*meter.min, 0.0f);
    setPlain (*meter.max, 1.0f);
    meter.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
    juce::MidiBuffer midi;

    // The first function takes meter.lock and calls whileHeld with it held; the expectation is
    // that processBlock, the second function, returns during that time.
    EXPECT_TRUE (nodetest::callReturnsWhileHeld ([&] (const std::function<void()>& whileHeld)
                                                 {
                                                     const juce::ScopedLock sl (meter.lock);
                                                     whileHeld(); },
                                                 [&]
                                                 { meter.processBlock (buffer, midi); }));

    juce::Time::getMillisecondCounter(); // the block's stamp is recent: no fall yet
    // A level of 0.5 on a linear 0..1 scale is proportion 0.5, which shows the block was measured
    // even though the lock was taken.
    EXPECT_NEAR (meter.getNormalisedLevel (0), 0.5f, 1.0e-6f) << "the block was measured meanwhile";
}

//==============================================================================
TEST (VolumeMeter, StoredTextsLoadAndSaveUnchanged)
{
    // The rider's input meter settings, as its background preset stores them.
    const auto element = makeStateElement ("inputMeter", { { "calcMode", "Peak" },
                                                           { "rmsWindow", "3.00" },
                                                           { "scaleMode", "Decibel" },
                                                           { "min", "-36.00" },
                                                           { "max", "+6.00" },
                                                           { "skew", "1.000" },
                                                           { "attack", "0.000" },
                                                           { "hold", "51.592" },
                                                           { "release", "248.367" } });
    // The name must match the element's tag, "inputMeter".
    VolumeMeter meter;
    meter.setName ("inputMeter");
    meter.prepareToPlay (48000.0, 512);
    // min and max are stored as decibel texts but held as gains: -36 dB becomes about 0.0158.
    meter.loadStateXml (element, {});

    EXPECT_NEAR (meter.rmsWindow->get(), 3.0f, 1.0e-4f);
    EXPECT_NEAR (meter.min->get(), gainOf (-36.0f), 1.0e-6f);
    EXPECT_NEAR (meter.max->get(), gainOf (6.0f), 1.0e-5f);
    EXPECT_NEAR (meter.hold->get(), 51.592f, 1.0e-3f);
    EXPECT_NEAR (meter.release->get(), 248.367f, 1.0e-3f);
    EXPECT_EQ (meter.rmsWindow->getLabel(), "ms");
    // -15 dB sits midway between -36 and +6 dB, so it maps to 0.5.
    EXPECT_NEAR (meter.levelToProportion (gainOf (-15.0f)), 0.5f, 1.0e-5f);

    const auto saved = meter.createStateXml();
    ASSERT_NE (saved, nullptr);
    // Passing false for ignoreOrderOfAttributes means the saved element must match the texts and
    // the order of its attributes.
    EXPECT_TRUE (saved->isEquivalentTo (&element, false)) << saved->toString();

    // Defaults read as their texts.
    VolumeMeter fresh;
    // A fresh meter's defaults, read back as texts: -50 dB to 0 dB, a 10 ms window, a 100 ms hold
    // and show6dB on.
    EXPECT_EQ (fresh.min->getCurrentValueAsText(), "-50.00");
    EXPECT_EQ (fresh.max->getCurrentValueAsText(), "0.00");
    EXPECT_EQ (fresh.rmsWindow->getCurrentValueAsText(), "10.00");
    EXPECT_EQ (fresh.hold->getCurrentValueAsText(), "100.000");
    EXPECT_EQ (fresh.show6dB->getCurrentValueAsText(), "On");
}
} // namespace
