/*
 * Tests CrossfadingIIRCascade, which holds sets of IIR sections and fades linearly from older sets
 * to each newly pushed one over a set time, then drops the old ones. Sets that only scale the
 * signal (y = g x) make the fade itself visible in the output; low- and high-pass sets check
 * filtering, per-channel state, reset and non-finite input. UnboundedCascade is a plain reference
 * that keeps every set in a growing list. The bounded cascade, which holds at most maxSets, is
 * compared against it when changes arrive faster than fades end. The fixture pushes a first set,
 * sets the fade time and prepares, then run feeds buffers in blocks.
 */
#include "DspTestUtilities.h"
#include "SpeechLikeSignal.h"

#include <tqfx/CrossfadingIIRCascade.h>

#include <gtest/gtest.h>

using namespace qelo::test;
using namespace qelo::test::dsp;
using tqfx::CrossfadingIIRCascade;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

namespace
{
// All fixture tests run at this rate, where the default 0.01 s fade is 480 samples.
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

/** A set of one first-order section y = gain * x; several such sets make every fade visible. */
std::unique_ptr<CrossfadingIIRCascade::CoefficientSet> gainSet (float gain)
{
    juce::ReferenceCountedArray<Coefficients> c;
    c.add (new Coefficients (gain, 0.0f, 1.0f, 0.0f));
    return std::make_unique<CrossfadingIIRCascade::CoefficientSet> (c);
}

std::unique_ptr<CrossfadingIIRCascade::CoefficientSet> lowPassSet (float frequency, int sections)
{
    juce::ReferenceCountedArray<Coefficients> c;
    // The one Coefficients object is added sections times, so all stages share it;
    // EachChannelHasItsOwnStateAndTheSameResponse expects two stages to give the square of one
    // section's magnitude.
    auto section = Coefficients::makeLowPass (rate, frequency, 0.707f);
    for (int i = 0; i < sections; ++i)
        c.add (section);
    return std::make_unique<CrossfadingIIRCascade::CoefficientSet> (c);
}

struct CascadeFixture : testing::Test
{
    // The first set is pushed before the fade time is set and the cascade is prepared.
    void prepareWith (std::unique_ptr<CrossfadingIIRCascade::CoefficientSet> first, double fadeSeconds = 0.01)
    {
        cascade.pushCoefficientSet (std::move (first));
        cascade.setCrossFadeTime (fadeSeconds);
        cascade.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    }

    /** Processes n samples of a constant in both channels in blocks; returns channel 0. */
    std::vector<float> runConstant (float value, int n, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, n);
        run (buffer, blockSize);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
    }

    void run (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        // The last block is shorter when blockSize doesn't divide the length.
        for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
        {
            const auto n = std::min (blockSize, buffer.getNumSamples() - pos);
            // An AudioBlock over both channels starting at pos that refers to the buffer's own
            // samples, so processing writes back in place.
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) pos, (size_t) n);
            cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    CrossfadingIIRCascade cascade;
};

// The same fixture, run once for each block size given by INSTANTIATE_TEST_SUITE_P.
struct CascadeBlockSizes : CascadeFixture, testing::WithParamInterface<int>
{
};

using Design = CrossfadingIIRCascade::CoefficientSet::Design;

// The gainSet section, as a Design.
Design gainDesign (float gain)
{
    Design d;
    d.addFirstOrder ({ gain, 0.0f, 1.0f, 0.0f });
    return d;
}

/** The pre high-pass of the tone product: 18 dB/oct, a first- and a second-order section. */
Design highPassDesign (double sampleRate, double cutoff)
{
    using Make = juce::dsp::IIR::ArrayCoefficients<float>;
    Design d;
    // A first-order and a second-order high-pass at Q 1 give 6 + 12 dB per octave.
    d.addFirstOrder (Make::makeFirstOrderHighPass (sampleRate, (float) cutoff));
    d.addSecondOrder (Make::makeHighPass (sampleRate, (float) cutoff, 1.0f));
    return d;
}

/** The crossfading algorithm with a plain growing list of sets and no bound: how every change
    is meant to sound. */
class UnboundedCascade
{
public:
    using Set = CrossfadingIIRCascade::CoefficientSet;

    // fadeIncrement is how far a fade moves per sample: 0.01 s at 48 kHz gives 1/480.
    UnboundedCascade (double sampleRate, double fadeSeconds)
        : fadeIncrement ((float) (1.0 / (fadeSeconds * sampleRate)))
    {
    }

    void push (const Design& design)
    {
        auto set = std::make_unique<Set>();
        set->assign (design);

        // The first set plays alone, with no fade.
        if (sets.empty())
        {
            sets.push_back (std::move (set));
        }
        else if (! processedSinceChange)
        {
            // If no block has run since the last push, the pending newest set is replaced and its
            // fade, not yet begun, stays at 0; only the last of several pushes between blocks is
            // heard.
            sets.front() = std::move (set);
        }
        else
        {
            // Otherwise the new set goes in front and starts its own fade from 0 over the mix of
            // all older sets.
            sets.insert (sets.begin(), std::move (set));
            fadePositions.insert (fadePositions.begin(), 0.0f);
        }

        processedSinceChange = false;
    }

    void process (juce::AudioBuffer<float>& block)
    {
        const auto n = block.getNumSamples();
        auto* const* out = block.getArrayOfWritePointers();
        // Marks that a block ran, so the next push starts a new fade instead of replacing the
        // newest set.
        processedSinceChange = true;

        if (sets.size() == 1)
        {
            sets.front()->process (out, out, 2, n);
            return;
        }

        juce::AudioBuffer<float> input, newer (2, n);
        input.makeCopyOf (block); // a copy of a buffer that refers to samples refers to them too
        // The oldest set writes the output. Then each newer set, from the second oldest to the
        // newest, filters the same input into newer and is mixed in over the output built so far,
        // so the fades nest.
        sets.back()->process (input.getArrayOfReadPointers(), out, 2, n);

        for (auto k = (int) sets.size() - 2; k >= 0; --k)
        {
            sets[(size_t) k]->process (input.getArrayOfReadPointers(), newer.getArrayOfWritePointers(), 2, n);

            for (int i = 0; i < n; ++i)
            {
                // The position advances before the mix, so the sample on which it reaches 1 is
                // already fully new.
                const auto p = fadePositions[(size_t) k] + fadeIncrement;
                fadePositions[(size_t) k] = p;

                // When set k's fade completes, the rest of the block comes from newer alone and
                // set k + 1 is dropped. Older fades started earlier and advance at the same rate,
                // so they have already completed and k + 1 is the oldest set left.
                if (p >= 1.0f)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        std::copy (newer.getReadPointer (ch) + i, newer.getReadPointer (ch) + n, out[ch] + i);

                    sets.erase (sets.begin() + k + 1);
                    fadePositions.erase (fadePositions.begin() + k);
                    break;
                }

                for (int ch = 0; ch < 2; ++ch)
                    out[ch][i] = (1.0f - p) * out[ch][i] + p * newer.getSample (ch, i);
            }
        }
    }

    int getNumSets() const { return (int) sets.size(); }

private:
    const float fadeIncrement;
    std::vector<std::unique_ptr<Set>> sets; // newest first
    // fadePositions[k] is how far sets[k] has faded in; the vector always holds one entry fewer
    // than sets.
    std::vector<float> fadePositions;
    // Stays false from a push until the next block runs.
    bool processedSinceChange = false;
};

// Largest absolute sample difference over both channels; b must be at least as long as a.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}
} // namespace

// 100 samples run first, so the push starts a fade instead of replacing the set.
TEST_P (CascadeBlockSizes, ACrossfadeMovesLinearlyToTheNewSetAndThenDropsTheOldOne)
{
    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 100, GetParam());

    cascade.pushCoefficientSet (gainSet (-1.0f));
    EXPECT_EQ (cascade.getNumSets(), 2);

    const auto out = runConstant (1.0f, 1000, GetParam());

    // With old output 1 and new output -1 the mix is 1 - 2p, p growing by 1/480 per sample.
    int firstFullyNew = -1;
    for (int i = 0; i < (int) out.size() && firstFullyNew < 0; ++i)
        if (out[(size_t) i] == -1.0f)
            firstFullyNew = i;

    // Float sums of 1/480 may reach 1 a sample early or late, so the first fully new sample, 479
    // in exact arithmetic, may fall anywhere from 478 to 481.
    ASSERT_GE (firstFullyNew, 478);
    ASSERT_LE (firstFullyNew, 481);

    for (int i = 0; i < firstFullyNew; ++i)
        ASSERT_NEAR (out[(size_t) i], 1.0 - 2.0 * (i + 1) / 480.0, 1.0e-4) << "sample " << i;

    for (auto i = (size_t) firstFullyNew; i < out.size(); ++i)
        ASSERT_EQ (out[i], -1.0f) << "sample " << i;

    // Once the fade is done, the old set is gone.
    EXPECT_EQ (cascade.getNumSets(), 1);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, CascadeBlockSizes, testing::Values (1, 37, maxBlock));

TEST_F (CascadeFixture, TheOldSetIsDroppedAtTheSampleItsFadeCompletes)
{
    prepareWith (gainSet (1.0f));
    // 10 samples run first, so the push starts a fade.
    runConstant (1.0f, 10, 10);
    cascade.pushCoefficientSet (gainSet (-1.0f));

    // Stop just before the fade completes, then cross it inside one block.
    runConstant (1.0f, 470, 470);
    EXPECT_EQ (cascade.getNumSets(), 2);
    // After 470 samples the fade stands at 470/480 and both sets are still alive.
    EXPECT_NEAR (cascade.getFadePosition (0), 470.0f / 480.0f, 1.0e-4f);

    // The 30-sample block crosses 480 at its tenth sample, so the old set goes within this block.
    const auto out = runConstant (1.0f, 30, 30);
    EXPECT_EQ (cascade.getNumSets(), 1);
    EXPECT_EQ (out.back(), -1.0f);
}

TEST_F (CascadeFixture, PushesBeforeTheNextBlockGiveOneCrossfadeTowardsTheLast)
{
    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 64, 64);

    // No block runs between these pushes, so the second replaces the first: there are still two
    // sets, and the newest has b0 of -1.
    cascade.pushCoefficientSet (gainSet (0.5f));
    cascade.pushCoefficientSet (gainSet (-1.0f));
    EXPECT_EQ (cascade.getNumSets(), 2);
    EXPECT_FLOAT_EQ (cascade.getNewestSet()->stages[0].coefficients->coefficients[0], -1.0f);

    const auto out = runConstant (1.0f, 600, 64);
    // The output fades from 1 straight towards -1, with no trace of the 0.5 set.
    for (int i = 0; i < 470; ++i)
        ASSERT_NEAR (out[(size_t) i], 1.0 - 2.0 * (i + 1) / 480.0, 1.0e-4) << "sample " << i;
    EXPECT_EQ (out.back(), -1.0f);
}

TEST_F (CascadeFixture, AChangeDuringACrossfadeRunsThreeSetsAndDropsThemOldestFirst)
{
    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 32, 32);

    // 32 samples run first, so the push of 2 starts a fade; 240 more samples put that fade at
    // 240/480 when 3 is pushed.
    cascade.pushCoefficientSet (gainSet (2.0f));
    runConstant (1.0f, 240, 48);
    cascade.pushCoefficientSet (gainSet (3.0f));
    EXPECT_EQ (cascade.getNumSets(), 3);

    // 100 samples later: the middle fade is at 340/480, the newest at 100/480.
    const auto out = runConstant (1.0f, 100, 50);
    const double pMiddle = 340.0 / 480.0, pNewest = 100.0 / 480.0;
    // The newest fade mixes set 3 over the middle fade's mix of sets 1 and 2.
    EXPECT_NEAR (out.back(), (1.0 - pNewest) * ((1.0 - pMiddle) * 1.0 + pMiddle * 2.0) + pNewest * 3.0, 1.0e-3);
    EXPECT_EQ (cascade.getNumSets(), 3);

    runConstant (1.0f, 150, 50); // the middle fade completes at 480
    EXPECT_EQ (cascade.getNumSets(), 2);
    // The middle fade ended after 140 of these samples, so the newest now stands at 100 + 150 =
    // 250.
    EXPECT_NEAR (cascade.getFadePosition (0), 250.0 / 480.0, 1.0e-3);

    const auto last = runConstant (1.0f, 300, 50);
    // 250 + 300 passes 480, which leaves only set 3.
    EXPECT_EQ (cascade.getNumSets(), 1);
    EXPECT_EQ (last.back(), 3.0f);
}

TEST_F (CascadeFixture, BeyondThePoolTheOldestFadeEndsEarlyAndEveryChangeStillFadesIn)
{
    // A change on every sample with 480-sample fades would keep 480 sets running, more than the
    // pool holds. Sets y = g x with g rising by 1/4096 a sample.
    prepareWith (gainSet (1.0f));
    // A reference with the same 0.01 s fade.
    UnboundedCascade reference (rate, 0.01);
    reference.push (gainDesign (1.0f));
    // Both run one block first, so the first change starts a fade instead of replacing the set;
    // the contents of the reference block aren't checked.
    runConstant (1.0f, 10, 10);
    juce::AudioBuffer<float> before (2, 10);
    reference.process (before);
    float worst = 0.0f;

    for (int n = 1; n <= 2000; ++n)
    {
        // Gains step by 2^-12 and are exact in float for these n, so the final gain, 1 +
        // 2000/4096, can be compared exactly.
        const auto g = 1.0f + (float) n / 4096.0f;
        cascade.pushDesign (gainDesign (g));
        reference.push (gainDesign (g));
        ASSERT_LE (cascade.getNumSets(), CrossfadingIIRCascade::maxSets);
        // A change that forces room to be made must not cut its own fade short: the newest fade
        // must be at 0 right after its push.
        ASSERT_EQ (cascade.getFadePosition (0), 0.0f) << "the change of sample " << n << " fades in from its start";

        juce::AudioBuffer<float> expected (2, 1);
        expected.setSample (0, 0, 1.0f);
        expected.setSample (1, 0, 1.0f);
        reference.process (expected);
        // One sample per block, so every push is followed by a block and starts its own fade.
        const auto out = runConstant (1.0f, 1, 1);
        worst = std::max (worst, std::abs (out[0] - expected.getSample (0, 0)));
    }

    // The oldest of 128 fades running 1/480 apart had a share of the output below 1e-7 when its
    // set went.
    EXPECT_GT (reference.getNumSets(), CrossfadingIIRCascade::maxSets);
    // More than half of maxSets were running, so the pool was really used.
    EXPECT_GT (cascade.getNumSets(), CrossfadingIIRCascade::maxSets / 2);
    EXPECT_LT (worst, 1.0e-6f);

    // After 1000 samples every 480-sample fade has ended and only the last set remains.
    EXPECT_EQ (runConstant (1.0f, 1000, 100).back(), 1.0f + 2000.0f / 4096.0f);
    EXPECT_EQ (cascade.getNumSets(), 1);
}

TEST (CascadeAutomation, ACutoffAutomatedOnEveryBlockSoundsAsWithUnboundedSets)
{
    // A host's automation curve gives a new cutoff before every block; every change must keep
    // its crossfade, whatever the number of fades that run at once.
    struct Case
    {
        double sampleRate;
        int blockSize;
        double fadeSeconds;
    };

    const Case cases[] = { { 48000.0, 32, 0.05 }, { 48000.0, 32, 0.01 }, { 48000.0, 64, 0.05 }, { 44100.0, 32, 0.05 }, { 96000.0, 32, 0.05 } };

    for (const auto& c : cases)
    {
        CrossfadingIIRCascade cascade;
        UnboundedCascade reference (c.sampleRate, c.fadeSeconds);
        cascade.setCrossFadeTime (c.fadeSeconds);
        cascade.pushDesign (highPassDesign (c.sampleRate, 40.0));
        reference.push (highPassDesign (c.sampleRate, 40.0));
        cascade.prepare ({ c.sampleRate, (juce::uint32) c.blockSize, 2 });

        auto output = makeSpeechLikeSignal (c.sampleRate, 1.5);
        auto expected = output;
        // Whole blocks only.
        const auto length = output.getNumSamples() / c.blockSize * c.blockSize;
        int mostSets = 0, mostUnboundedSets = 0;

        for (int pos = 0; pos < length; pos += c.blockSize)
        {
            // From 40 Hz to 4 kHz.
            const auto design = highPassDesign (c.sampleRate, 40.0 * std::pow (100.0, (double) pos / length));
            cascade.pushDesign (design);
            reference.push (design);

            // Buffers that refer into output and expected at pos, so each block is processed in
            // place.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, pos, c.blockSize);
            juce::AudioBuffer<float> expectedBlock (expected.getArrayOfWritePointers(), 2, pos, c.blockSize);
            juce::dsp::AudioBlock<float> audioBlock (block);
            cascade.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
            reference.process (expectedBlock);
            mostSets = std::max (mostSets, cascade.getNumSets());
            mostUnboundedSets = std::max (mostUnboundedSets, reference.getNumSets());
        }

        const auto what = std::to_string (c.sampleRate) + " Hz, block " + std::to_string (c.blockSize) + ", fade " + std::to_string (c.fadeSeconds) + " s";
        // The bounded cascade must stay within -80 dB of the unbounded reference.
        EXPECT_LT (toDecibels (largestDifference (output, expected)), -80.0) << what;
        // The reference must at some point have held at least one fade's worth of block-spaced
        // sets, so each case really needs many fades at once. For example, 0.05 s at 48 kHz in
        // 32-sample blocks is 2400 / 32 = 75 sets.
        EXPECT_GE (mostUnboundedSets, (int) (c.fadeSeconds * c.sampleRate / c.blockSize)) << what;
        EXPECT_LE (mostSets, CrossfadingIIRCascade::maxSets) << what;
    }
}

TEST_F (CascadeFixture, ASetWithoutStagesPassesTheInputThrough)
{
    // A set built from an empty array of sections.
    prepareWith (std::make_unique<CrossfadingIIRCascade::CoefficientSet> (juce::ReferenceCountedArray<Coefficients>()));

    auto buffer = makeNoise (2, 300, 0.5f);
    juce::AudioBuffer<float> original (buffer);
    run (buffer, 37);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    juce::Array<double> magnitudes;
    // The magnitude response of an empty set is exactly 1 at every frequency asked for.
    cascade.getNewestSet()->getMagnitudeResponse ({ 20.0, 1000.0, 20000.0 }, magnitudes);
    EXPECT_EQ (magnitudes, juce::Array<double> ({ 1.0, 1.0, 1.0 }));
}

TEST_F (CascadeFixture, ResetDuringACrossfadeKeepsOnlyTheNewestSetWithZeroState)
{
    // A 200 Hz low-pass with one section; 1000 samples of noise build up filter state.
    prepareWith (lowPassSet (200.0f, 1));
    auto noise = makeNoise (2, 1000, 0.5f, 7);
    run (noise, 100);
    cascade.pushCoefficientSet (lowPassSet (3000.0f, 2));
    auto more = makeNoise (2, 200, 0.5f, 8);
    // 200 samples is less than the 480-sample fade, so both sets still run.
    run (more, 100);
    ASSERT_EQ (cascade.getNumSets(), 2);

    // reset must drop the older set and clear the newest set's state.
    cascade.reset();
    EXPECT_EQ (cascade.getNumSets(), 1);

    // From here the output is that of a fresh filter of the newest design.
    auto input = makeNoise (2, 500, 0.5f, 9);
    juce::AudioBuffer<float> output (input);
    run (output, 64);

    // A freshly prepared copy of the newest design; matching it sample for sample shows that no
    // state survived the reset.
    auto fresh = lowPassSet (3000.0f, 2);
    fresh->prepare ({ rate, (juce::uint32) maxBlock, 2 });
    fresh->process (input.getArrayOfReadPointers(), input.getArrayOfWritePointers(), 2, 500);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST_F (CascadeFixture, EachChannelHasItsOwnStateAndTheSameResponse)
{
    prepareWith (lowPassSet (1000.0f, 2));

    // A sine on channel 0 only; channel 1 stays silent, then gets the same sine later.
    juce::AudioBuffer<float> buffer (2, 24000);
    fillSine (buffer.getWritePointer (0), 24000, 0.5, 2000.0, rate);
    buffer.clear (1, 0, 24000);
    run (buffer, maxBlock);

    // Channel 1 must stay exactly 0 while channel 0 carries a sine, so no state leaks between
    // channels.
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f);

    auto both = makeSine (2, 24000, 0.5, 2000.0, rate);
    run (both, maxBlock);
    const auto a0 = steadyAmplitude (both.getReadPointer (0), 24000, 2000.0, rate, 0.2);
    const auto a1 = steadyAmplitude (both.getReadPointer (1), 24000, 2000.0, rate, 0.2);
    // The same sine on both channels must come out at the same level.
    EXPECT_NEAR (a0, a1, 1.0e-6);

    const auto section = Coefficients::makeLowPass (rate, 1000.0f, 0.707f)->getMagnitudeForFrequency (2000.0, rate);
    // Two identical sections, so the expected amplitude is 0.5 times the square of one section's
    // magnitude at 2 kHz.
    EXPECT_NEAR (a0, 0.5 * section * section, 1.0e-4);
}

TEST_F (CascadeFixture, ANonFiniteSampleDoesNotPoisonTheState)
{
    prepareWith (lowPassSet (1000.0f, 2));
    auto sine = makeSine (2, 4800, 0.5, 500.0, rate);
    run (sine, 480);

    // A crossfade is running when the bad samples arrive; an infinity on a block's last sample
    // is the case that would otherwise survive into the next block.
    cascade.pushCoefficientSet (lowPassSet (2000.0f, 2));
    juce::AudioBuffer<float> bad (2, 256);
    bad.clear();
    // A NaN in the middle of channel 0 and an infinity on channel 1's last sample, both arriving
    // while the fade to the 2 kHz set runs.
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 255, std::numeric_limits<float>::infinity());
    run (bad, 256);

    auto after = makeSine (2, 9600, 0.5, 500.0, rate);
    run (after, 480);
    EXPECT_TRUE (allFiniteAndNormal (after));
    // The 480-sample fade has ended within these 9600 samples.
    EXPECT_EQ (cascade.getNumSets(), 1);

    // The settled level must be that of the 2 kHz two-section set alone at 500 Hz.
    const auto section = Coefficients::makeLowPass (rate, 2000.0f, 0.707f)->getMagnitudeForFrequency (500.0, rate);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (steadyAmplitude (after.getReadPointer (ch), 9600, 500.0, rate, 0.1),
                     0.5 * section * section, 1.0e-4);
}
