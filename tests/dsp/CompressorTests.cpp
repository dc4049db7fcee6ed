/*
 * Checks tqfx::Compressor against worked numbers: its static curve against a reference soft-knee
 * formula, its attack, release and follower times, output levels, the make-up gain ramp,
 * per-channel detectors, reset and prepare, parameter texts and ranges, processing without
 * allocation, stereo against mono runs, and recovery from non-finite or extreme input. Each test
 * builds a compressor through makeCompressor, which sets every parameter and only then calls
 * prepareToPlay, and drives it with processInBlocks from the shared test utilities. Several tests
 * read a detector's envelope, gainState or sampleRate straight after processing to check state
 * that the audio alone doesn't show.
 */
#include "DspTestUtilities.h"

#include <tqfx/Compressor.h>

#include <gtest/gtest.h>

using namespace qelo::test;
using namespace qelo::test::dsp;
using tqfx::Compressor;

namespace
{
// The largest block given to prepareToPlay; tests also cut buffers into blocks of 1 and 37 to
// catch state that breaks across block edges.
constexpr int maxBlock = 512;

// Parameter values for makeCompressor. The defaults match the texts that IdsRangesAndTexts checks,
// so {} gives a default compressor. The case tables below fill this by position, so the field
// order (attack, release, peak release, threshold, ratio, knee, gain) must not change.
struct Settings
{
    float attackMs = 10.0f, releaseMs = 10.0f, peakReleaseMs = 50.0f;
    float thresholdDb = -6.0f, ratio = 4.0f, kneeDb = 0.0f, gainDb = 0.0f;
};

// Returns a compressor with all seven parameters set from s and then prepared at rate, with
// maxBlock as its largest block.
std::unique_ptr<Compressor> makeCompressor (const Settings& s, double rate)
{
    auto c = std::make_unique<Compressor> (0);
    setParameter (c->attack, s.attackMs);
    setParameter (c->release, s.releaseMs);
    setParameter (c->peakFollowerRelease, s.peakReleaseMs);
    setParameter (c->threshold, s.thresholdDb);
    setParameter (c->ratio, s.ratio);
    setParameter (c->knee, s.kneeDb);
    setParameter (c->gain, s.gainDb);
    c->prepareToPlay (rate, maxBlock);
    return c;
}

/** The textbook soft-knee static curve: output level in dB for an input level in dB. */
double staticCurveDb (double inDb, double thresholdDb, double ratio, double kneeDb)
{
    // over is the level above the threshold in dB. The three branches are below the knee (unity),
    // above it (the ratio line) and inside it (a quadratic joining both). With a knee of 0 the
    // first two tests cover every input, so the division by kneeDb is never reached. Example:
    // threshold -20, ratio 4, knee 12 and input -20 give over 0, which is inside the knee, so the
    // result is -20 + (0.25 - 1) * 36 / 24 = -21.125.
    const auto over = inDb - thresholdDb;
    if (2.0 * over <= -kneeDb)
        return inDb;
    if (2.0 * over > kneeDb)
        return thresholdDb + over / ratio;
    // At the top of that knee (input -14, over 6) this gives -14 - 0.75 * 144 / 24 = -18.5. That
    // equals the ratio line, -20 + 6 / 4, so the curve has no step there.
    return inDb + (1.0 / ratio - 1.0) * std::pow (over + kneeDb / 2.0, 2.0) / (2.0 * kneeDb);
}

// Two channels of one value, so both detectors are fed the same level.
juce::AudioBuffer<float> constant (int numSamples, float value)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

// Amplitude for a level in dB: -6 dB gives about 0.501 and 0 dB gives 1.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

//==============================================================================
TEST (CompressorStaticCurve, InstantTimesFollowTheGainComputer)
{
    // Threshold, ratio and knee for one run; the times are set to 0 below and the gain stays at
    // its default.
    struct Case
    {
        float thresholdDb, ratio, kneeDb;
    };
    // Covers a hard knee, soft knees of 12 and 24 dB, a 50:1 ratio, and ratio 1, where the knee
    // term vanishes and the output must equal the input. The last case has a 100 dB knee, wider
    // than the whole span of tested input levels.
    const Case cases[] = { { -6.0f, 4.0f, 0.0f }, { -20.0f, 4.0f, 12.0f }, { -30.0f, 2.0f, 24.0f }, { -40.0f, 50.0f, 6.0f }, { -10.0f, 1.0f, 0.0f }, { -6.0f, 10.0f, 100.0f } };

    for (const auto& c : cases)
    {
        Settings s;
        s.attackMs = s.releaseMs = s.peakReleaseMs = 0.0f;
        s.thresholdDb = c.thresholdDb;
        s.ratio = c.ratio;
        s.kneeDb = c.kneeDb;
        auto comp = makeCompressor (s, 48000.0);

        // 45 levels from -60 to +6 dB in 1.5 dB steps. 1.5 is exact in binary, so the last step
        // lands exactly on +6 and is included.
        for (double inDb = -60.0; inDb <= 6.0; inDb += 1.5)
        {
            // Attack, release and follower times of 0: every sample gets the computer's gain.
            auto buffer = constant (37, (float) -dbToGain (inDb));
            // One block of 37 samples; with instant times, the last sample, 36, already shows the
            // settled gain.
            processInBlocks (*comp, buffer, 37);
            // The input is negative, so the level is taken from the magnitude and the sign is
            // checked separately on the other channel.
            const auto outDb = toDecibels (std::abs (buffer.getSample (0, 36)));
            EXPECT_NEAR (outDb, staticCurveDb (inDb, c.thresholdDb, c.ratio, c.kneeDb), 2.0e-3)
                << "threshold " << c.thresholdDb << ", ratio " << c.ratio << ", knee " << c.kneeDb << ", in " << inDb;
            EXPECT_LT (buffer.getSample (1, 36), 0.0f); // sign kept
        }
    }
}

TEST (CompressorStaticCurve, TheKneeJoinsBothLinesContinuously)
{
    // Threshold -20 dB and knee 12 dB: unity up to -26 dB, the ratio line from -14 dB.
    Compressor::Detector d;
    // The Detector's fields are set by hand here, so each derived field must agree with the
    // others: thresholdGain and its inverse, inverseRatio as 1 / ratioValue, and the knee edges at
    // the threshold minus and plus half the knee.
    d.thresholdDb = -20.0f;
    d.kneeDb = 12.0f;
    d.thresholdGain = (float) dbToGain (-20.0);
    d.inverseThresholdGain = 1.0f / d.thresholdGain;
    d.ratioValue = 4.0f;
    d.inverseRatio = 0.25f;
    d.kneeLowerGain = (float) dbToGain (-26.0);
    d.kneeUpperGain = (float) dbToGain (-14.0);

    // Below the knee and at its lower edge the gain must be exactly 1, not just close to it.
    EXPECT_EQ (d.computeGain ((float) dbToGain (-30.0)), 1.0f);
    EXPECT_EQ (d.computeGain ((float) dbToGain (-26.0)), 1.0f);
    EXPECT_NEAR (toDecibels (d.computeGain ((float) dbToGain (-14.0))), -4.5, 1.0e-3);   // 6 dB over at 4:1
    EXPECT_NEAR (toDecibels (d.computeGain ((float) dbToGain (-20.0))), -1.125, 1.0e-3); // mid-knee: 0.75 * 36 / 24

    // No jump anywhere: neighbouring levels 0.01 dB apart differ by far less than 0.01 dB of gain.
    double previous = 0.0;
    for (double db = -30.0; db <= -10.0; db += 0.01)
    {
        const auto g = toDecibels (d.computeGain ((float) dbToGain (db)));
        // The first level has no neighbour to compare with.
        if (db > -30.0)
        {
            // The gain in dB falls by at most 1 - 1 / ratio = 0.75 dB per dB of input, a slope
            // reached at the top of the knee and along the ratio line. A 0.01 dB step may
            // therefore move it by at most 0.0075 dB; 0.76 leaves room for float rounding.
            EXPECT_LT (std::abs (g - previous), 0.01 * 0.76) << db;
        }
        previous = g;
    }
}

//==============================================================================
TEST (CompressorTimes, CoefficientsHalveADifferenceInTheSetTime)
{
    // coefficientForTime depends on sampleRate, which is set directly here without preparing a
    // compressor.
    Compressor::Detector d;
    d.sampleRate = 48000.0;
    // A time of 0, and one as short as 0.001 ms (0.048 samples at 48 kHz), both give a coefficient
    // of 0, so the state jumps straight to its target.
    EXPECT_EQ (d.coefficientForTime (0.0f), 0.0f);
    EXPECT_EQ (d.coefficientForTime (0.001f), 0.0f);
    // 50 ms at 48 kHz is 2400 samples, so the coefficient raised to the 2400th power is one half:
    // exp(-ln 2 / 2400).
    EXPECT_NEAR (d.coefficientForTime (50.0f), std::exp (-std::log (2.0) / 2400.0), 1.0e-7);
    // 10 ms is 480 samples at 48 kHz.
    EXPECT_NEAR (std::pow (d.coefficientForTime (10.0f), 480.0), 0.5, 1.0e-5);
    d.sampleRate = 96000.0;
    // 500 ms at 96 kHz is 48000 samples; the wider tolerance allows for float error in the
    // coefficient, which grows over that many multiplications.
    EXPECT_NEAR (std::pow (d.coefficientForTime (500.0f), 48000.0), 0.5, 1.0e-3);
}

// With a threshold of -20 dB and 4:1, a 0 dBFS input is 20 dB over and leaves 5 dB over, so the
// gain heads for -15 dB. Because the input is 1.0, each output sample is the gain itself.
TEST (CompressorTimes, AttackAndReleaseShapeTheGainAndTheFollowerFalls)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        Settings s;
        s.attackMs = 10.0f;
        s.releaseMs = 100.0f;
        s.peakReleaseMs = 0.0f;
        s.thresholdDb = -20.0f;
        s.ratio = 4.0f;
        auto comp = makeCompressor (s, rate);

        // A step from silence to 0 dBFS: the gain falls towards -15 dB, halving its distance every 10 ms.
        const auto target = dbToGain (-15.0);
        // Samples in one 10 ms half-life: 441, 480 or 960.
        const auto attackHalf = (int) std::lround (0.01 * rate);
        auto loud = constant (4 * attackHalf + 1, 1.0f);
        processInBlocks (*comp, loud, 37);
        // Sample k * attackHalf - 1 is the last one of the k-th half-life. The gain starts at 1,
        // so after k half-lives it is target + (1 - target) / 2^k.
        for (int k = 1; k <= 4; ++k)
            EXPECT_NEAR (loud.getSample (0, k * attackHalf - 1), target + (1.0 - target) * std::pow (0.5, k), 2.0e-3)
                << rate << " Hz, " << k << " half-lives";

        // One more second at 0 dBFS lets the gain settle on -15 dB, so the release test starts
        // from there.
        auto settle = constant ((int) rate, 1.0f);
        processInBlocks (*comp, settle, maxBlock);
        EXPECT_NEAR (settle.getSample (0, settle.getNumSamples() - 1), target, 1.0e-4 * target);

        // Then -40 dB: under the threshold, the gain rises back to 1 with a 100 ms half-life.
        const auto releaseHalf = (int) std::lround (0.1 * rate);
        // -40 dB is under the threshold, so the gain computer asks for 1, and dividing the output
        // by the input gives the gain.
        const auto quiet = (float) dbToGain (-40.0);
        auto soft = constant (2 * releaseHalf, quiet);
        processInBlocks (*comp, soft, 37);
        for (int k = 1; k <= 2; ++k)
            EXPECT_NEAR (soft.getSample (0, k * releaseHalf - 1) / quiet, 1.0 + (target - 1.0) * std::pow (0.5, k), 2.0e-3)
                << rate << " Hz, release " << k;
    }

    // The follower: 50 ms at 48 kHz halves the envelope in 2400 samples once the input stops.
    Settings s;
    s.attackMs = s.releaseMs = 0.0f;
    // Instant attack and release with a -80 dB threshold, and the follower left at its 50 ms
    // default. The envelope after a 0.5 burst is then read directly from both detectors.
    s.thresholdDb = -80.0f;
    s.ratio = 2.0f;
    auto comp = makeCompressor (s, 48000.0);
    auto burst = constant (100, 0.5f);
    processInBlocks (*comp, burst, 100);
    auto silence = constant (2400, 0.0f);
    processInBlocks (*comp, silence, 37);
    EXPECT_NEAR (comp->getDetector (0).envelope, 0.25f, 1.0e-4f);
    EXPECT_NEAR (comp->getDetector (1).envelope, 0.25f, 1.0e-4f);
}

//==============================================================================
TEST (CompressorLevels, DefaultsHoldAFullScaleSineAt4Point5dBBelowFullScale)
{
    // Default settings at three rates and three block sizes; a full-scale sine peaks at 0 dB,
    // which is 6 dB over the -6 dB threshold.
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (auto blockSize : { 1, 37, maxBlock })
        {
            auto comp = makeCompressor ({}, rate);
            // One second of a full-scale 1 kHz sine on both channels.
            const auto n = (int) rate;
            auto buffer = makeSine (2, n, 1.0, 1000.0, rate);
            processInBlocks (*comp, buffer, blockSize);

            // -6 + 6 / 4: the follower's ripple between peaks costs a little.
            EXPECT_NEAR (toDecibels (steadyAmplitude (buffer.getReadPointer (0), n, 1000.0, rate, 0.25)), -4.5, 0.1)
                << rate << " Hz, block " << blockSize;
        }

    // A sine peaking below the threshold passes unchanged once the gain has recovered.
    auto comp = makeCompressor ({}, 48000.0);
    // 0.1 s of a full-scale sine pulls the gain down. Then one second of a 0.4 sine, about -8 dB
    // and so under the -6 dB threshold, follows.
    auto loud = makeSine (2, 4800, 1.0, 1000.0, 48000.0);
    processInBlocks (*comp, loud, 64);
    auto soft = makeSine (2, 48000, 0.4, 1000.0, 48000.0);
    // Keeps the unprocessed soft sine. Only its second half is compared, after the gain has had
    // 0.5 s to recover. The relative tolerance has a tiny absolute floor for samples near zero
    // crossings.
    const juce::AudioBuffer<float> original (soft);
    processInBlocks (*comp, soft, 64);
    // (The float gain state stalls a hair below 1 where a step rounds away: 2e-5 at these times.)
    for (int i = 24000; i < 48000; ++i)
        ASSERT_NEAR (soft.getSample (0, i), original.getSample (0, i), 1.0e-4f * std::abs (original.getSample (0, i)) + 1.0e-7f) << i;
}

// With a 0 dB threshold, a 0.25 input (about -12 dB) is never compressed, so any change in level
// comes from the make-up gain alone.
TEST (CompressorLevels, MakeUpGainRampsOverTenMilliseconds)
{
    Settings s;
    s.thresholdDb = 0.0f;
    auto comp = makeCompressor (s, 48000.0);
    auto before = constant (100, 0.25f);
    processInBlocks (*comp, before, 100);
    // Before any gain change the output equals the input.
    EXPECT_FLOAT_EQ (before.getSample (0, 99), 0.25f);

    // +6 dB set between blocks. The next 480 samples (10 ms at 48 kHz) must ramp linearly in gain,
    // with sample i at (i + 1) / 480 of the way from 1 to about 1.995.
    setParameter (comp->gain, 6.0f);
    auto buffer = constant (1000, 0.25f);
    processInBlocks (*comp, buffer, 37);

    const auto target = dbToGain (6.0);
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR (buffer.getSample (0, i) / 0.25, 1.0 + (target - 1.0) * (i + 1) / 480.0, 1.0e-4) << i;
    // From sample 480 on, the gain holds at its target; channel 1 is checked here.
    for (int i = 480; i < 1000; ++i)
        ASSERT_NEAR (buffer.getSample (1, i) / 0.25, target, 1.0e-5) << i;
}

// Instant times, so the gain follows each sample's level and the first sample of a block shows the
// threshold that block uses.
TEST (CompressorLevels, ThresholdChangesTakeEffectAtTheNextBlock)
{
    Settings s;
    s.attackMs = s.releaseMs = s.peakReleaseMs = 0.0f;
    s.thresholdDb = 0.0f;
    auto comp = makeCompressor (s, 48000.0);

    auto first = constant (64, 0.5f);
    juce::MidiBuffer midi;
    comp->processBlock (first, midi);
    // 0.5 is about -6 dB, under the 0 dB threshold, so the first block passes unchanged.
    EXPECT_FLOAT_EQ (first.getSample (0, 63), 0.5f);

    setParameter (comp->threshold, -26.0206f); // 0.5 is 20 dB over: 4:1 leaves 5 dB over
    auto second = constant (64, 0.5f);
    comp->processBlock (second, midi);
    // Checked on sample 0 of the next block: threshold -26.0206 plus the 5 dB left over gives
    // -21.0206.
    EXPECT_NEAR (toDecibels (second.getSample (0, 0)), -21.0206, 1.0e-3);
}

// Channel 0 at 1.0 is 20 dB over -20 and is cut to -15 dB. Channel 1 at 0.01 (-40 dB) keeps its
// level, which a shared gain would also have cut. Channels 2 and 3 are at 1.0 as well and must
// come out exactly unchanged.
TEST (CompressorChannels, EachChannelHasItsOwnDetectorAndOthersPassUntouched)
{
    Settings s;
    s.attackMs = s.releaseMs = s.peakReleaseMs = 0.0f;
    s.thresholdDb = -20.0f;
    auto comp = makeCompressor (s, 48000.0);

    juce::AudioBuffer<float> buffer (4, 64);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch == 1 ? 0.01f : 1.0f, 64);
    processInBlocks (*comp, buffer, 64);

    EXPECT_NEAR (toDecibels (buffer.getSample (0, 63)), -15.0, 1.0e-3);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.01f);
    EXPECT_EQ (buffer.getSample (2, 63), 1.0f);
    EXPECT_EQ (buffer.getSample (3, 63), 1.0f);
}

TEST (CompressorState, ResetAndPrepareStartFromRest)
{
    auto comp = makeCompressor ({}, 48000.0);
    auto loud = makeSine (2, 4800, 1.0, 1000.0, 48000.0);
    processInBlocks (*comp, loud, 64);
    // Confirms that the loud sine left gain reduction, so the reset has something to clear.
    ASSERT_LT (comp->getDetector (0).gainState, 1.0f);

    // A reset may come on any thread while audio runs: the next block takes it, before its audio.
    comp->reset();
    juce::AudioBuffer<float> noSamples (2, 0);
    juce::MidiBuffer midi;
    // An empty block is enough to apply the pending reset, so the state can be checked without
    // processing any audio.
    comp->processBlock (noSamples, midi);
    EXPECT_EQ (comp->getDetector (0).envelope, 0.0f);
    EXPECT_EQ (comp->getDetector (1).gainState, 1.0f);

    processInBlocks (*comp, loud, 64);
    // prepareToPlay clears the same state and takes the new rate at once, with no block needed.
    comp->prepareToPlay (96000.0, 256);
    EXPECT_EQ (comp->getDetector (1).envelope, 0.0f);
    EXPECT_EQ (comp->getDetector (0).gainState, 1.0f);
    EXPECT_EQ (comp->getDetector (0).sampleRate, 96000.0);
}

//==============================================================================
TEST (CompressorParameters, IdsRangesAndTexts)
{
    // An unprepared compressor; getParameters lists its parameters in the order checked below.
    Compressor comp (0);

    juce::StringArray ids, names, texts;
    for (auto* p : comp.getParameters())
    {
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
        names.add (p->getName (100));
        texts.add (p->getCurrentValueAsText());
    }
    EXPECT_EQ (ids, juce::StringArray ({ "attack", "release", "pf_release", "threshold", "ratio", "knee", "gain" }));
    EXPECT_EQ (names, juce::StringArray ({ "Attack", "Release", "Peak Follower Release", "Threshold", "Ratio", "Knee Width", "Gain" }));
    // Each value text has three decimals except the knee, which has two.
    EXPECT_EQ (texts, juce::StringArray ({ "10.000", "10.000", "50.000", "-6.000", "4.000", "0.00", "0.000" }));

    // Mid-range values.
    EXPECT_NEAR (comp.attack->convertFrom0to1 (0.5f), 100.0f, 1.0e-3f);
    // Normalised 0.5 maps to skewed midpoints: 100 ms attack, 400 ms release, -40 dB threshold,
    // 10:1 ratio and a 25 dB knee, while gain maps to 0.
    EXPECT_NEAR (comp.release->convertFrom0to1 (0.5f), 400.0f, 1.0e-2f);
    EXPECT_NEAR (comp.threshold->convertFrom0to1 (0.5f), -40.0f, 1.0e-3f);
    EXPECT_NEAR (comp.ratio->convertFrom0to1 (0.5f), 10.0f, 1.0e-3f);
    EXPECT_NEAR (comp.knee->convertFrom0to1 (0.5f), 25.0f, 1.0e-3f);
    EXPECT_NEAR (comp.gain->convertFrom0to1 (0.5f), 0.0f, 1.0e-5f);

    setParameter (comp.threshold, -30.8f);
    setParameter (comp.gain, 28.0f);
    EXPECT_EQ (comp.threshold->getCurrentValueAsText(), "-30.800");
    // Positive gains carry a plus sign.
    EXPECT_EQ (comp.gain->getCurrentValueAsText(), "+28.000");
    EXPECT_EQ (comp.ratio->getLabel(), ":1");

    // For five normalised values of every parameter, text turned back into a value must give the
    // same text again, so any shown text survives a round trip.
    for (auto* p : comp.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        for (auto v : { 0.0f, 0.2f, 0.5f, 0.9f, 1.0f })
        {
            ranged->setValue (v);
            const auto text = ranged->getCurrentValueAsText();
            EXPECT_EQ (ranged->getText (ranged->getValueForText (text), 100), text) << ranged->getParameterID();
        }
    }
}

//==============================================================================
TEST (CompressorRealtime, ProcessingDoesNotAllocate)
{
    // The gain is changed before the counter exists, so the make-up ramp it starts runs inside the
    // processing being counted.
    for (auto blockSize : { 1, 37, maxBlock })
    {
        auto comp = makeCompressor ({}, 48000.0);
        auto buffer = makeNoise (2, 24000, 1.0f);
        setParameter (comp->gain, 12.0f);
        AllocationCounter counter;
        processInBlocks (*comp, buffer, blockSize);
        EXPECT_EQ (counter.count(), 0) << blockSize;
    }
}

// stereo, left and right have identical settings. left and right each see one channel in a mono
// buffer, so any difference comes from the stereo path.
TEST (CompressorChannels, StereoBlocksFollowTheDetectorsOwnGainComputer)
{
    // A stereo block runs both detectors side by side; a mono block runs the detector's own
    // computeGain. Both must give the same output, across the knee and far above the threshold.
    const Settings cases[] = { { 0.0f, 0.0f, 0.0f, -20.0f, 4.0f, 12.0f, 0.0f },
                               { 1.4f, 25.0f, 100.0f, -40.9f, 4.0f, 0.0f, 22.8f },
                               { 10.0f, 50.0f, 20.0f, -60.0f, 50.0f, 40.0f, 6.0f },
                               { 5.0f, 5.0f, 5.0f, -10.0f, 1.0f, 0.0f, -3.0f } };

    // The cases span instant and slow times, hard and 40 dB knees, ratios 1 and 50, and make-up
    // gains from -3 to +22.8 dB, filled into Settings by position.
    for (const auto& s : cases)
    {
        auto stereo = makeCompressor (s, 48000.0);
        auto left = makeCompressor (s, 48000.0);
        auto right = makeCompressor (s, 48000.0);

        // Noise in bursts whose level steps from -70 dB to +6 dB.
        auto input = makeNoise (2, 24000, 1.0f, 11);
        // Every 1000 samples the level rises by 76 / 6 dB, about 12.7 dB, and repeats after 7
        // steps: step 0 is -70 dB and step 6 is +6 dB.
        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, i, input.getSample (ch, i) * (float) dbToGain (-70.0 + 76.0 * ((i / 1000) % 7) / 6.0));

        // l and r are mono copies of input's two channels, so each single-channel compressor gets
        // exactly the samples its stereo detector gets.
        juce::AudioBuffer<float> both (input), l (1, 24000), r (1, 24000);
        l.copyFrom (0, 0, input, 0, 0, 24000);
        r.copyFrom (0, 0, input, 1, 0, 24000);
        processInBlocks (*stereo, both, 100);
        processInBlocks (*left, l, 100);
        processInBlocks (*right, r, 100);

        for (int i = 0; i < 24000; ++i)
        {
            // A relative tolerance of 1e-5, with a tiny absolute floor for samples near zero.
            ASSERT_NEAR (both.getSample (0, i), l.getSample (0, i), 1.0e-5f * std::abs (l.getSample (0, i)) + 1.0e-9f) << "sample " << i;
            ASSERT_NEAR (both.getSample (1, i), r.getSample (0, i), 1.0e-5f * std::abs (r.getSample (0, i)) + 1.0e-9f) << "sample " << i;
        }
    }
}

// One bad value on each channel at a different position, run both with and without the peak
// follower.
TEST (CompressorRobustness, NonFiniteSamplesDoNotPoisonTheDetectors)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (auto value : bad)
        for (auto peakReleaseMs : { 0.0f, 50.0f })
        {
            Settings s;
            s.peakReleaseMs = peakReleaseMs;
            auto comp = makeCompressor (s, 48000.0);
            auto reference = makeCompressor (s, 48000.0);

            auto buffer = makeSine (2, 48000, 1.0, 1000.0, 48000.0);
            juce::AudioBuffer<float> clean (buffer);
            buffer.setSample (0, 1000, value);
            buffer.setSample (1, 1063, value); // the last sample of a block
            processInBlocks (*comp, buffer, 64);
            processInBlocks (*reference, clean, 64);

            // Detector state must stay finite after the bad samples.
            for (const auto& d : { comp->getDetector (0), comp->getDetector (1) })
            {
                EXPECT_TRUE (std::isfinite (d.envelope));
                EXPECT_TRUE (std::isfinite (d.gainState));
            }

            // Finite from the next sample on, and back on the undisturbed course once it settles.
            juce::AudioBuffer<float> after (buffer.getArrayOfWritePointers(), 2, 1064, 48000 - 1064);
            EXPECT_TRUE (allFiniteAndNormal (after)) << value << ", follower " << peakReleaseMs;
            // From 0.25 s on, the disturbed run must match the clean reference within 1e-5.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 12000; i < 48000; ++i)
                    ASSERT_NEAR (buffer.getSample (ch, i), clean.getSample (ch, i), 1.0e-5f)
                        << value << ", follower " << peakReleaseMs << ", sample " << i;
        }
}

// Each row combines limits: zero and longest times, thresholds of -80 and 0 dB, ratios 1 and 50,
// knees of 0 and 100 dB, and make-up gains of plus and minus 30 dB.
TEST (CompressorRobustness, ExtremeSettingsStayStable)
{
    const Settings extremes[] = { { 0.0f, 0.0f, 0.0f, -80.0f, 50.0f, 100.0f, 30.0f },
                                  { 500.0f, 2000.0f, 500.0f, -80.0f, 50.0f, 0.0f, 30.0f },
                                  { 0.0f, 2000.0f, 0.0f, 0.0f, 50.0f, 100.0f, -30.0f },
                                  { 500.0f, 0.0f, 500.0f, -40.0f, 1.0f, 100.0f, 0.0f },
                                  { 0.0f, 0.0f, 500.0f, -80.0f, 50.0f, 0.0f, 30.0f } };

    for (const auto& s : extremes)
        for (auto rate : { 44100.0, 96000.0 })
        {
            auto comp = makeCompressor (s, rate);
            // Noise of amplitude 4, well above full scale, at two rates.
            auto buffer = makeNoise (2, (int) rate, 4.0f, 5);
            // 1000 zeroed samples in the middle of channel 0 give the gain a stretch to release.
            for (int i = 0; i < 1000; ++i) // and some silence
                buffer.setSample (0, (int) rate / 2 + i, 0.0f);

            // Denormals are flushed during processing; allFiniteAndNormal then checks the output.
            const juce::ScopedNoDenormals noDenormals;
            processInBlocks (*comp, buffer, maxBlock);
            EXPECT_TRUE (allFiniteAndNormal (buffer));
            // The compressor may only cut, so the peak must stay within the input's 4 times the
            // make-up gain, plus 0.1% for rounding.
            EXPECT_LE (peak (buffer), 4.0f * (float) dbToGain (s.gainDb) * 1.001f);
        }
}
