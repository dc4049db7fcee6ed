/*
 * Tests for the Rider node, a stereo gain rider. It sets one gain for both channels from a peak
 * follower of the louder channel, aiming at a target level within the minimum and maximum gain
 * limits, and a gate picks a fixed gain for quiet input. Each test drives the node through
 * runBlocks with a generator of (channel, sample index), mostly via RiderRig, and then reads
 * getGain, getLevel and the history ring of snapshots that forEachHistoryEntry walks. Listeners
 * are told when the history is reset or resized. The last tests cover threads, allocation and
 * saved state.
 */
#include "NodeTestUtilities.h"

#include <TestHelpers.h>
#include <rider/Rider.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using nodetest::makeStateElement;
using nodetest::runBlocks;
using nodetest::setPlain;
using tqfx::Rider;

// Decibels to linear amplitude, 10^(dB/20): -12 dB gives about 0.251 and +6 dB about 1.995.
float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }
// Fraction left after `samples` of a decay that halves every `ms` milliseconds. At 48000 Hz and
// 100 ms the half life is 4800 samples, so 4800 samples leave 0.5 and 9600 leave 0.25.
double halfLifeFactor (double samples, double ms, double rate) { return std::pow (0.5, samples / (ms / 1000.0 * rate)); }
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Counts historyChanged notifications, so tests can check exactly which operations notify
// listeners.
struct CountingListener : Rider::Listener
{
    void historyChanged() override { ++calls; }
    int calls = 0;
};

/** A prepared rider with a target of -12 dB between -6 and +6 dB of gain. */
struct RiderRig
{
    // Prepares first, then writes the target and limits as linear gains; the tests compare these
    // against gainOf values.
    explicit RiderRig (double rate = 48000.0)
        : sampleRate (rate)
    {
        rider.prepareToPlay (rate, 512);
        setPlain (*rider.targetLevel, gainOf (-12.0f));
        setPlain (*rider.minGain, gainOf (-6.0f));
        setPlain (*rider.maxGain, gainOf (6.0f));
    }

    // Feeds the same constant to every channel and sample, in blocks of blockSize, and returns the
    // processed output.
    juce::AudioBuffer<float> run (int numSamples, float value, int blockSize = 64)
    {
        return runBlocks (rider, numSamples, blockSize, [value] (int, int)
                          { return value; });
    }

    // The rate is copied into a local so the by-value lambda does not depend on the rig. The
    // sample index counts across the whole run, so the sine's phase carries over block boundaries.
    juce::AudioBuffer<float> runSine (int numSamples, float amplitude, int blockSize, double frequency = 1000.0)
    {
        const auto rate = sampleRate;
        return runBlocks (rider, numSamples, blockSize, [=] (int, int i)
                          { return amplitude * (float) std::sin (twoPi * frequency * i / rate); });
    }

    // Collects every entry in the order the walk visits them (newest first, as a later test
    // checks). Returning true keeps the walk going.
    std::vector<Rider::HistoryEntry> walk()
    {
        std::vector<Rider::HistoryEntry> entries;
        rider.forEachHistoryEntry ([&] (const Rider::HistoryEntry& e)
                                   { entries.push_back (e); return true; });
        return entries;
    }

    double sampleRate;
    Rider rider;
};

//==============================================================================
TEST (Rider, SilenceBelowTheGateGlidesTheGainToTheGateAction)
{
    struct Case
    {
        const char* what;
        int action;
        float minDb, maxDb;
        float expectedDb; // the gate's target gain, inside the (sorted) limits; Hold keeps the gain
    };

    // Actions 0 to 3 are Hold, 0dB, Minimum and Maximum. The gate's gain is clamped to the sorted
    // limits: with limits 0.5 to 6 dB, 0 dB becomes 0.5 dB, and swapped limits still give -6 for
    // Minimum and +6 for Maximum.
    const Case cases[] = {
        { "Hold", 0, -6.0f, 6.0f, 0.0f },
        { "0dB", 1, -6.0f, 6.0f, 0.0f },
        { "Minimum", 2, -6.0f, 6.0f, -6.0f },
        { "Maximum", 3, -6.0f, 6.0f, 6.0f },
        { "0dB below the minimum", 1, 0.5f, 6.0f, 0.5f },
        { "Minimum with minimum and maximum swapped", 2, 6.0f, -6.0f, -6.0f },
        { "Maximum with minimum and maximum swapped", 3, 6.0f, -6.0f, 6.0f },
    };

    // Two rates check that the glide time is measured in milliseconds, not samples.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            RiderRig rig (rate);
            setPlain (*rig.rider.minGain, gainOf (c.minDb));
            setPlain (*rig.rider.maxGain, gainOf (c.maxDb));
            // With no release and no speed, the follower and the gain both move at once.
            setPlain (*rig.rider.pfRelease, 0.0f);
            setPlain (*rig.rider.speed, 0.0f);
            setPlain (*rig.rider.targetLevel, 0.25f);

            // Level 0.2 against the target 0.25: with no smoothing the gain is 1.25 at once.
            rig.run (100, 0.2f);
            const auto g0 = rig.rider.getGain();
            // 0.25 / 0.2 = 1.25, about +1.9 dB, which lies inside every case's limits, so nothing
            // clamps it.
            ASSERT_NEAR (g0, 1.25f, 1.0e-5f);

            setPlain (*rig.rider.speed, 100.0f);
            setPlain (*rig.rider.gateAction, (float) c.action);
            const auto speedMs = rig.rider.speed->get();
            const auto expected = c.action == 0 ? g0 : gainOf (c.expectedDb);
            // One half life of the glide in whole samples: 100 ms gives 4800 at 48000 Hz and 4410
            // at 44100 Hz.
            const auto halfLife = juce::roundToInt (speedMs / 1000.0 * rate);

            // Silence lies below the gate threshold. Any gain times zero is zero, so the output's
            // peak must be exactly 0. Blocks of 37 keep the block boundaries off the half life.
            const auto output = rig.run (halfLife, 0.0f, 37);
            EXPECT_EQ (qelo::test::peak (output), 0.0f);
            // For Minimum: expected 0.501 and g0 1.25, so after one half life the gain is 0.501 +
            // 0.749 × 0.5 ≈ 0.876. The tolerance is 0.1 % of the distance.
            const auto afterOne = expected + (g0 - expected) * halfLifeFactor (halfLife, speedMs, rate);
            EXPECT_NEAR (rig.rider.getGain(), afterOne, 1.0e-3 * std::abs (g0 - expected) + 1.0e-6);
            // Hold must not move the gain at all, not even by rounding.
            if (c.action == 0)
            {
                EXPECT_EQ (rig.rider.getGain(), g0);
            }

            // Settled, except that single-precision smoothing stops once a step would be below half
            // an ulp of the gain: (1 - coefficient) x distance < 6e-8 x gain.
            rig.run (12 * halfLife, 0.0f, 512);
            // Each step is about ln2 / halfLife of the remaining distance, so the glide stalls at
            // distance expected × 6e-8 × halfLife / ln2. At 4800 samples and a gain near 1 that is
            // about 4.2e-4.
            const auto stall = expected * 6.0e-8 / (std::log (2.0) / halfLife);
            EXPECT_NEAR (rig.rider.getGain(), expected, stall + 1.0e-6);
        }
    }
}

// The gate opens when the level equals the threshold, not only above it. At the default -50 dB
// threshold, a -12 dB target wants +38 dB, which clamps to the +6 dB maximum.
TEST (Rider, GateLetsALevelAtTheThresholdThrough)
{
    RiderRig rig;
    setPlain (*rig.rider.pfRelease, 0.0f);
    setPlain (*rig.rider.speed, 0.0f);
    setPlain (*rig.rider.gateAction, 1.0f);
    const auto threshold = rig.rider.gateThreshold->get();

    rig.run (8, threshold); // exactly at the threshold: riding, up to the maximum
    EXPECT_FLOAT_EQ (rig.rider.getGain(), rig.rider.maxGain->get());

    // A level a hair under the threshold closes the gate, and action 1 then gives unity gain at
    // once, since speed is 0.
    rig.run (8, threshold * 0.999f); // just below: the gate's 0 dB
    EXPECT_FLOAT_EQ (rig.rider.getGain(), 1.0f);
}

//==============================================================================
TEST (Rider, WithoutSmoothingEachSampleGetsTheClampedTargetGain)
{
    struct Case
    {
        const char* what;
        float minDb, maxDb, pfReleaseMs;
    };

    // The last case checks that a release below a microsecond (0.04 samples at 48 kHz) still
    // behaves as no smoothing.
    const Case cases[] = {
        { "wide limits", -30.0f, 30.0f, 0.0f },
        { "narrow limits", -3.0f, 3.0f, 0.0f },
        { "minimum above maximum", 3.0f, -3.0f, 0.0f },
        { "release under a microsecond", -30.0f, 30.0f, 0.0008f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RiderRig rig;
        setPlain (*rig.rider.minGain, gainOf (c.minDb));
        setPlain (*rig.rider.maxGain, gainOf (c.maxDb));
        setPlain (*rig.rider.pfRelease, c.pfReleaseMs);
        setPlain (*rig.rider.speed, 0.0f);
        // Guards that the stored release stayed at or below a microsecond, so the exact per-sample
        // expectation below still holds.
        ASSERT_LE (rig.rider.pfRelease->get(), 0.001f);
        const auto minGainBefore = rig.rider.minGain->get();

        const auto lo = std::min (rig.rider.minGain->get(), rig.rider.maxGain->get());
        const auto hi = std::max (rig.rider.minGain->get(), rig.rider.maxGain->get());
        const auto target = rig.rider.targetLevel->get();

        // Levels from -40 to 0 dBFS, each channel its own, all above the gate.
        juce::Random random (42);
        std::vector<float> left, right;
        for (int i = 0; i < 999; ++i)
        {
            // A random sign times a magnitude from 0 to -40 dB, so every sample stays above the
            // -50 dB gate. The fixed seed makes the run repeatable.
            left.push_back ((random.nextBool() ? 1.0f : -1.0f) * gainOf (-40.0f * random.nextFloat()));
            right.push_back ((random.nextBool() ? 1.0f : -1.0f) * gainOf (-40.0f * random.nextFloat()));
        }

        const auto output = runBlocks (rig.rider, 999, 37, [&] (int ch, int i)
                                       { return ch == 0 ? left[(size_t) i] : right[(size_t) i]; });

        for (int i = 0; i < 999; ++i)
        {
            // Both channels share one gain from the louder channel. With left 0.1 and right -0.4,
            // m is 0.4 and g = 0.251 / 0.4 ≈ 0.63, inside the wide limits.
            const auto m = std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i]));
            const auto g = juce::jlimit (lo, hi, target / m);
            ASSERT_NEAR (output.getSample (0, i), left[(size_t) i] * g, 1.0e-6f) << "sample " << i;
            ASSERT_NEAR (output.getSample (1, i), right[(size_t) i] * g, 1.0e-6f) << "sample " << i;
        }

        // Checks that the limits are sorted only for use: swapped limits are not written back to
        // the parameters.
        EXPECT_EQ (rig.rider.minGain->get(), minGainBefore) << "the parameters keep their values";
    }
}

TEST (Rider, PeakFollowerRisesAtOnceAndHalvesEveryReleaseTime)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto releaseMs : { 21.665f, 100.0f, 500.0f })
        {
            SCOPED_TRACE (testing::Message() << releaseMs << " ms at " << rate);
            RiderRig rig (rate);
            setPlain (*rig.rider.pfRelease, releaseMs);
            const auto ms = rig.rider.pfRelease->get();

            // A one-sample block shows the attack is instant: the level equals the sample's
            // magnitude exactly.
            rig.run (1, 0.8f, 1);
            EXPECT_EQ (rig.rider.getLevel(), 0.8f);

            const auto halfLife = ms / 1000.0 * rate;
            int done = 0;
            // Checkpoints after 1 sample, one half life and three half lives. At 100 ms and 48000
            // Hz these are 4800 and 14400 samples, expecting 0.4 and 0.1.
            for (const auto k : { 1, juce::roundToInt (halfLife), juce::roundToInt (3.0 * halfLife) })
            {
                // Only the difference is run, so the total count of silent samples reaches k.
                // Blocks of 53 keep the boundaries irregular.
                rig.run (k - done, 0.0f, 53);
                done = k;
                // The coefficient is single precision: its rounding grows with the number of steps.
                const auto expected = 0.8 * halfLifeFactor (k, ms, rate);
                EXPECT_NEAR (rig.rider.getLevel(), expected, expected * (1.0e-4 + k * 1.0e-7))
                    << "after " << k << " silent samples";
            }

            // A sample above the falling level is taken at once; one below it is not.
            const auto falling = rig.rider.getLevel();
            rig.run (1, falling * 0.5f, 1);
            EXPECT_LT (rig.rider.getLevel(), falling);
            EXPECT_GT (rig.rider.getLevel(), falling * 0.5f);
            rig.run (1, 0.3f, 1);
            EXPECT_EQ (rig.rider.getLevel(), 0.3f);
        }
    }
}

//==============================================================================
TEST (Rider, SteadySineIsRiddenToTheTargetWithinTheLimits)
{
    // Inside the limits the output reaches -12 dB. -30 dB would need +18 dB but gets +6, giving
    // -24; -3 dB would need -9 dB but gets -6, giving -9.
    struct Case
    {
        float inputDb, expectedOutputDb;
    };

    // Target -12 dB, gain between -6 and +6 dB.
    const Case cases[] = { { -12.0f, -12.0f }, { -16.0f, -12.0f }, { -8.0f, -12.0f }, { -30.0f, -24.0f }, { -3.0f, -9.0f } };

    struct Setup
    {
        double rate;
        int blockSize;
    };

    // Each rate is paired with a different block size, including single-sample blocks.
    for (const auto setup : { Setup { 44100.0, 1 }, Setup { 48000.0, 37 }, Setup { 96000.0, 512 } })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.inputDb << " dB at " << setup.rate << ", blocks of " << setup.blockSize);
            RiderRig rig (setup.rate);
            setPlain (*rig.rider.speed, 100.0f);

            const auto length = (int) (2.0 * setup.rate);
            const auto output = rig.runSine (length, gainOf (c.inputDb), setup.blockSize);
            // The amplitude is probed only over the last 0.1 s, after 1.9 s of settling at a 100
            // ms speed.
            const auto window = (int) (0.1 * setup.rate);
            const auto amplitude = qelo::test::probeAmplitude (output.getReadPointer (0), length - window, window, 1000.0, setup.rate);

            // The follower sags a little between peaks; riding holds the level within 0.15 dB.
            EXPECT_NEAR (20.0 * std::log10 (amplitude), c.expectedOutputDb, 0.15);
            // Both channels carry the same sine and share one gain, so their amplitudes must
            // match.
            EXPECT_NEAR (qelo::test::probeAmplitude (output.getReadPointer (1), length - window, window, 1000.0, setup.rate),
                         amplitude, 1.0e-6);
        }
    }
}

TEST (Rider, OutputDoesNotDependOnTheBlockSize)
{
    // The input switches between quiet (0.05) and loud (0.5) every 4000 samples, with 440 and 540
    // Hz on the two channels, so the gain keeps moving while blocks split it.
    auto render = [] (int blockSize)
    {
        RiderRig rig;
        setPlain (*rig.rider.speed, 20.0f);
        return runBlocks (rig.rider, 24000, blockSize, [] (int ch, int i)
                          { return (i / 4000 % 2 == 0 ? 0.05f : 0.5f) * (float) std::sin (twoPi * (440.0 + 100.0 * ch) * i / 48000.0); });
    };

    const auto reference = render (1);
    // Output must be bit-identical to single-sample blocks. 480 divides 24000 evenly, while 37 and
    // 512 leave partial blocks.
    for (const auto blockSize : { 37, 480, 512 })
    {
        const auto output = render (blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << "block size " << blockSize << ", sample " << i;
    }
}

//==============================================================================
TEST (Rider, HistoryRingCoversTheLongestLengthPlusTenSlots)
{
    struct Case
    {
        double rate;
        const char* interval;
        int expectedSize; // round (20 s x rate / interval) + 10
    };

    // Worked from the formula: 48000 × 20 / 256 = 3750, plus 10 gives 3760. 44100 × 20 / 2048 ≈
    // 430.7, rounded to 431, plus 10 gives 441.
    const Case cases[] = {
        { 48000.0, "256", 3760 },
        { 48000.0, "1024", 948 }, // 937.5 rounds up
        { 44100.0, "256", 3455 },
        { 96000.0, "64", 30010 },
        { 44100.0, "2048", 441 },
        { 8000.0, "96", 1677 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, every " << c.interval);
        Rider rider;
        rider.prepareToPlay (c.rate, 512);
        CountingListener listener;
        rider.addListener (&listener);

        // The choice's index is converted to the normalised 0 to 1 value that
        // setValueNotifyingHost takes. Changing the interval resizes the ring and notifies once.
        rider.historyInterval->setValueNotifyingHost (rider.historyInterval->convertTo0to1 ((float) rider.historyInterval->choices.indexOf (c.interval)));
        EXPECT_EQ (rider.getHistorySize(), c.expectedSize);
        EXPECT_EQ (listener.calls, 1);

        // Length changes only notify.
        rider.historyLength->setValueNotifyingHost (rider.historyLength->convertTo0to1 (2.0f));
        EXPECT_EQ (rider.getHistorySize(), c.expectedSize);
        rider.removeListener (&listener);
    }
}

TEST (Rider, ListenersHearOfEveryHistoryResetAndLengthChange)
{
    RiderRig rig;
    CountingListener listener;
    rig.rider.addListener (&listener);
    // 3000 samples at the default 256-sample interval make 11 snapshots (2816 is the last).
    rig.run (3000, 0.1f);
    const auto filled = rig.walk();
    ASSERT_EQ (filled.size(), 11u);

    setPlain (*rig.rider.historyLength, 4.0f);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (rig.walk().size(), filled.size()) << "a new length keeps the history";

    setPlain (*rig.rider.speed, 10.0f);
    setPlain (*rig.rider.targetLevel, 0.5f);
    EXPECT_EQ (listener.calls, 1) << "other parameters do not touch the history";

    // A new interval rebuilds the ring: the walk finds nothing, and every slot's time is -1, which
    // marks it as empty.
    setPlain (*rig.rider.historyInterval, 8.0f); // "1024"
    EXPECT_EQ (listener.calls, 2);
    EXPECT_TRUE (rig.walk().empty());
    for (int i = 0; i < rig.rider.getHistorySize(); ++i)
        ASSERT_EQ (rig.rider.getHistoryEntry (i).time, -1);

    rig.run (3000, 0.1f);
    // Reset clears the history and notifies, but the follower and the gain carry on, as the checks
    // below show.
    rig.rider.reset();
    EXPECT_EQ (listener.calls, 3);
    EXPECT_TRUE (rig.walk().empty());
    const auto gain = rig.rider.getGain();
    EXPECT_NE (gain, 1.0f);
    EXPECT_GT (rig.rider.getLevel(), 0.0f) << "reset keeps the follower and the gain";

    // Preparing again also clears the history and notifies, and it still keeps the gain.
    rig.rider.prepareToPlay (44100.0, 512);
    EXPECT_EQ (listener.calls, 4);
    EXPECT_EQ (rig.rider.getGain(), gain);

    rig.rider.removeListener (&listener);
    // A removed listener hears nothing more.
    rig.rider.reset();
    EXPECT_EQ (listener.calls, 4);
}

TEST (Rider, HistoryIsWalkedNewestFirstAndEachSlotAtMostOnce)
{
    // 8000 Hz and snapshots every 2048 samples: a ring of round (78.125) + 10 = 88 slots.
    Rider rider;
    rider.prepareToPlay (8000.0, 512);
    // Choice index 10 is the 2048-sample interval.
    setPlain (*rider.historyInterval, 10.0f);
    ASSERT_EQ (rider.getHistorySize(), 88);

    auto walk = [&]
    {
        std::vector<juce::int64> times;
        rider.forEachHistoryEntry ([&] (const Rider::HistoryEntry& e)
                                   { times.push_back (e.time); return true; });
        return times;
    };

    EXPECT_TRUE (walk().empty()) << "slot 0 is empty after a reset";

    // 10340 samples in blocks of 333 cross five snapshot times. The extra 100 samples do not reach
    // a sixth.
    runBlocks (rider, 5 * 2048 + 100, 333, [] (int, int)
               { return 0.1f; });
    EXPECT_EQ (walk(), (std::vector<juce::int64> { 5 * 2048, 4 * 2048, 3 * 2048, 2 * 2048, 2048 }));
    // The write index names the slot of the newest snapshot: the first went to slot 1, so the
    // fifth is in slot 5.
    EXPECT_EQ (rider.getWriteIndex(), 5);
    EXPECT_EQ (rider.getHistoryEntry (1).time, 2048) << "the first snapshot goes to slot 1";

    int visited = 0;
    // The visitor returns true on its first call and false on its second, so a walk that honours
    // false visits exactly two entries.
    rider.forEachHistoryEntry ([&] (const Rider::HistoryEntry&)
                               { return ++visited < 2; });
    EXPECT_EQ (visited, 2) << "the visitor stops the walk";

    // 95 snapshots in all: the ring has wrapped and holds the newest 88.
    runBlocks (rider, 90 * 2048, 4096, [] (int, int)
               { return 0.1f; });
    const auto times = walk();
    ASSERT_EQ (times.size(), 88u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ (times[i], (95 - (juce::int64) i) * 2048);
    EXPECT_EQ (rider.getWriteIndex(), 95 % 88);
}

TEST (Rider, SnapshotHoldsTheHighestFollowerValueSinceThePreviousOne)
{
    RiderRig rig;
    // Choice index 0 takes a snapshot every 64 samples.
    setPlain (*rig.rider.historyInterval, 0.0f); // every 64 samples
    setPlain (*rig.rider.pfRelease, 100.0f);
    setPlain (*rig.rider.speed, 50.0f);
    const auto ms = rig.rider.pfRelease->get();

    // One full-scale sample at count 10, silence around it.
    runBlocks (rig.rider, 64, 64, [] (int, int i)
               { return i == 9 ? 1.0f : 0.0f; });
    const auto gainAt64 = rig.rider.getGain();
    rig.run (64, 0.0f);
    const auto gainAt128 = rig.rider.getGain();

    const auto entries = rig.walk();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[1].time, 64);
    // The first snapshot keeps the follower's peak, 1.0, though the sample at 64 has long decayed.
    EXPECT_EQ (entries[1].level, 1.0f);
    EXPECT_EQ (entries[1].gain, gainAt64);
    EXPECT_EQ (entries[0].time, 128);
    // Not the input's peak (silence) but the follower on the first sample after the snapshot.
    EXPECT_NEAR (entries[0].level, halfLifeFactor (65 - 10, ms, 48000.0), 1.0e-5);
    EXPECT_EQ (entries[0].gain, gainAt128);
}

//==============================================================================
TEST (Rider, RecoversFromNonFiniteAndHugeInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        float bad;
        int channel; // -1 both
        int action;
    };

    const Case cases[] = {
        { "NaN, Hold", nan, -1, 0 },
        { "NaN on the left, 0dB", nan, 0, 1 },
        { "+inf, Hold", inf, -1, 0 },
        { "+inf, Maximum", inf, -1, 3 },
        { "-inf on the right, 0dB", -inf, 1, 1 },
        { "+40 dBFS, 0dB", 100.0f, -1, 1 },
        { "+40 dBFS on the left, Hold", 100.0f, 0, 0 },
    };

    const auto rate = 48000.0;
    // A 100-sample burst at 0.5 s in a 3 s render leaves 2.5 s for recovery.
    const auto burstStart = 24000, burstLength = 100, length = 3 * 48000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Both rigs get the same settings and the same 0.1-amplitude 1000 Hz sine. Only the burst
        // differs.
        auto render = [&] (bool withBurst, RiderRig& rig)
        {
            setPlain (*rig.rider.gateAction, (float) c.action);
            setPlain (*rig.rider.pfRelease, 21.665f);
            setPlain (*rig.rider.speed, 50.0f);
            return runBlocks (rig.rider, length, 128, [&] (int ch, int i)
                              {
                                  if (withBurst && i >= burstStart && i < burstStart + burstLength && (c.channel < 0 || c.channel == ch))
                                      return c.bad;
                                  return 0.1f * (float) std::sin (twoPi * 1000.0 * i / rate); });
        };

        RiderRig clean, hit;
        const auto reference = render (false, clean);
        const auto output = render (true, hit);

        // Only samples after the burst are checked; during the burst the input itself is broken.
        int nonFinite = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = burstStart + burstLength; i < length; ++i)
                nonFinite += std::isfinite (output.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0) << "samples after the burst";

        EXPECT_TRUE (std::isfinite (hit.rider.getLevel()));
        // By the end the hit rig must match the clean one: level within 1e-4, gain within 0.1 %,
        // and a late output sample within 1e-3.
        EXPECT_NEAR (hit.rider.getLevel(), clean.rider.getLevel(), 1.0e-4f);
        EXPECT_NEAR (hit.rider.getGain(), clean.rider.getGain(), 1.0e-3f * clean.rider.getGain());
        EXPECT_NEAR (output.getSample (0, length - 12), reference.getSample (0, length - 12), 1.0e-3f);

        // The display's history holds no broken snapshot, and every gain lies within the limits.
        int badSnapshots = 0;
        for (const auto& entry : hit.walk())
            if (! std::isfinite (entry.level) || ! (entry.gain >= hit.rider.minGain->get() && entry.gain <= hit.rider.maxGain->get()))
                ++badSnapshots;
        EXPECT_EQ (badSnapshots, 0);
    }
}

TEST (Rider, UnpreparedNodeLeavesTheAudioAlone)
{
    Rider rider;
    juce::AudioBuffer<float> buffer (2, 16);
    for (int i = 0; i < 16; ++i)
    {
        buffer.setSample (0, i, 0.01f * (float) i);
        buffer.setSample (1, i, -0.5f);
    }
    const juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    // processBlock before any prepareToPlay must leave every sample bit-identical and record no
    // history.
    rider.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    int visited = 0;
    rider.forEachHistoryEntry ([&] (const Rider::HistoryEntry&)
                               { ++visited; return true; });
    EXPECT_EQ (visited, 0);
}

//==============================================================================
TEST (Rider, ProcessBlockAndResetDoNotAllocate)
{
    // 8000 Hz and snapshots every 64 samples: 2510 slots, wrapped within a minute of audio.
    Rider rider;
    rider.prepareToPlay (8000.0, 512);
    // Set before the listener is added, so the ring rebuild here is not counted below.
    setPlain (*rider.historyInterval, 0.0f);
    CountingListener listener;
    rider.addListener (&listener);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (const auto blockSize : { 1, 37, 512 })
    {
        // Resizing happens before the counter starts; the fifth argument asks the buffer to keep
        // its storage.
        buffer.setSize (2, blockSize, false, false, true);
        qelo::test::AllocationCounter allocations;

        // 200000 samples per pass make 3125 snapshots, more than the 2510 slots, so every pass
        // wraps the ring.
        for (int n = 0; n < 200000 / blockSize; ++n)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) (n * blockSize + i)));
                buffer.setSample (1, i, 0.01f);
            }
            rider.processBlock (buffer, midi);
        }

        // Reset is inside the counted scope, so clearing the history must not allocate either.
        rider.reset(); // the framework resets the graph on the audio thread
        EXPECT_EQ (allocations.count(), 0) << "block size " << blockSize;
    }

    // One notification per reset, one per block-size pass. Processing itself never notifies.
    EXPECT_EQ (listener.calls, 3);
    rider.removeListener (&listener);
}

TEST (Rider, BlocksDoNotWaitForTheDisplaysHistoryWalk)
{
    RiderRig rig;
    // 1024 samples at the 256-sample interval give the history entries the walk needs to visit.
    rig.run (1024, 0.1f);
    const auto newestBefore = rig.rider.getNewestHistoryEntry().time;
    juce::AudioBuffer<float> buffer (2, 1024);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, 1024);
    juce::MidiBuffer midi;

    // The walk calls whileHeld from inside its visitor and then stops. The helper checks that
    // processBlock still returns while the walk is held there.
    EXPECT_TRUE (nodetest::callReturnsWhileHeld ([&] (const std::function<void()>& whileHeld)
                                                 { rig.rider.forEachHistoryEntry ([&] (const Rider::HistoryEntry&)
                                                                                  { whileHeld(); return false; }); },
                                                 [&]
                                                 { rig.rider.processBlock (buffer, midi); }));

    // A 1024-sample block crosses four snapshot times, so the newest time must have moved on.
    EXPECT_GT (rig.rider.getNewestHistoryEntry().time, newestBefore) << "the block recorded its snapshots meanwhile";
}

TEST (Rider, WalksDuringBlocksSeeOnlyWholeSnapshotsNewestFirst)
{
    // Every 64 samples, with an instant follower: the snapshot at time t holds the level of the
    // 64 samples before it, which here is a function of t. A walk that read a slot while it was
    // being written would find a time and a level that do not belong together.
    Rider rider;
    rider.prepareToPlay (8000.0, 512);
    setPlain (*rider.historyInterval, 0.0f);
    setPlain (*rider.pfRelease, 0.0f);
    // Each 64-sample chunk has a level from 0.001 to 0.997, all nonzero and distinct over 997
    // chunks: chunk 0 gives 0.001 and chunk 997 repeats it.
    const auto levelOfChunk = [] (juce::int64 chunk)
    { return 0.001f * (float) (1 + chunk % 997); };

    // The blocks go on until the walker has read snapshots in many walks, however the two threads
    // were scheduled: the walker ends on what it has seen, not when the blocks happen to end.
    constexpr int walksWanted = 200;
    std::atomic<int> walksWithEntries { 0 };
    std::atomic<bool> audioDone { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 37);
                           juce::MidiBuffer midi;
                           // The loop runs at least a million samples and goes on until the walker
                           // has enough walks with entries. The walker's progress is atomic
                           // because this thread reads it.
                           for (juce::int64 start = 0; start < 1000000 || walksWithEntries < walksWanted; start += 37)
                           {
                               for (int i = 0; i < 37; ++i)
                                   for (int ch = 0; ch < 2; ++ch)
                                       buffer.setSample (ch, i, levelOfChunk ((start + i) / 64));
                               rider.processBlock (buffer, midi);
                           }
                           audioDone = true; });

    juce::int64 walks = 0, entries = 0, mismatches = 0;
    while (! audioDone)
    {
        juce::int64 previous = -1;
        int seen = 0;
        rider.forEachHistoryEntry ([&] (const Rider::HistoryEntry& e)
                                   {
                                       ++seen;
                                       // A snapshot is whole if its time is a multiple of 64 and
                                       // its level belongs to the chunk before it (t = 128 holds
                                       // chunk 1, 0.002). Consecutive entries must step back by
                                       // exactly 64.
                                       if (e.time % 64 != 0 || e.level != levelOfChunk (e.time / 64 - 1)
                                           || (previous >= 0 && e.time != previous - 64))
                                           ++mismatches;
                                       previous = e.time;
                                       return true; });
        entries += seen;
        ++walks;
        if (seen > 0)
            ++walksWithEntries;
    }
    // Joined only after audioDone, so the walker never outlives the audio thread's use of the
    // rider.
    audio.join();

    EXPECT_EQ (mismatches, 0) << "in " << entries << " entries of " << walks << " walks";
    EXPECT_GE (walksWithEntries.load(), walksWanted);
}

//==============================================================================
TEST (Rider, ParametersReadAndWriteTheirStoredTexts)
{
    Rider rider;
    // The name must match the element that makeStateElement builds below for loadStateXml to read
    // it.
    rider.setName ("rider");
    rider.prepareToPlay (48000.0, 512);

    // The ids and default texts follow getParameters order. pfRelease is stored as "pf_release".
    const juce::StringArray ids { "targetLevel", "minGain", "maxGain", "gateThreshold", "gateAction",
                                  "pf_release", "speed", "historyInterval", "historyLength" };
    const juce::StringArray defaults { "-6.00", "-6.00", "+6.00", "-50.00", "Hold", "50.000", "500.000", "256", "8.00" };

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (rider.getParameters()[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), ids[i]);
        EXPECT_EQ (parameter->getCurrentValueAsText(), defaults[i]) << ids[i];
    }

    // 100 is the most characters allowed, enough for the full name.
    EXPECT_EQ (rider.speed->getName (100), "Speed (time for gain to change by 6dB)");
    EXPECT_EQ (rider.gateAction->getName (100), "Target Gain when Level < Gate Threshold");
    EXPECT_EQ (rider.speed->getLabel(), "ms");
    EXPECT_EQ (rider.historyLength->getLabel(), "seconds");
    EXPECT_EQ (rider.targetLevel->getLabel(), "dB");

    // The rider's stored settings load, take effect and save as the same texts.
    const auto element = makeStateElement ("rider", { { "targetLevel", "-12.00" },
                                                      { "minGain", "-6.00" },
                                                      { "maxGain", "+6.00" },
                                                      { "gateThreshold", "-27.47" },
                                                      { "gateAction", "0dB" },
                                                      { "pf_release", "21.665" },
                                                      { "speed", "167.877" },
                                                      { "historyInterval", "1024" },
                                                      { "historyLength", "8.00" } });
    rider.loadStateXml (element, {});

    // Stored decibel texts load as linear values.
    EXPECT_NEAR (rider.targetLevel->get(), gainOf (-12.0f), 1.0e-6f);
    EXPECT_NEAR (rider.gateThreshold->get(), gainOf (-27.47f), 1.0e-6f);
    // Index 1 is the "0dB" choice.
    EXPECT_EQ (rider.gateAction->getIndex(), 1);
    EXPECT_NEAR (rider.pfRelease->get(), 21.665f, 1.0e-3f);
    EXPECT_NEAR (rider.speed->get(), 167.877f, 1.0e-3f);
    // "1024" at 48000 Hz gives the 948-slot ring worked out in the ring-size test.
    EXPECT_EQ (rider.getHistorySize(), 948);

    const auto saved = rider.createStateXml();
    ASSERT_NE (saved, nullptr);
    // With false, attribute order counts, so saving must write the same attributes in the same
    // order.
    EXPECT_TRUE (saved->isEquivalentTo (&element, false)) << saved->toString();
}
} // namespace
