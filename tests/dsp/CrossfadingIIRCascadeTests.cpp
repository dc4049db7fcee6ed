#include "DspTestUtilities.h"

#include <tqfx/CrossfadingIIRCascade.h>

#include <gtest/gtest.h>

using namespace qelo::test;
using namespace qelo::test::dsp;
using tqfx::CrossfadingIIRCascade;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

namespace
{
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
    auto section = Coefficients::makeLowPass (rate, frequency, 0.707f);
    for (int i = 0; i < sections; ++i)
        c.add (section);
    return std::make_unique<CrossfadingIIRCascade::CoefficientSet> (c);
}

struct CascadeFixture : testing::Test
{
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
        for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
        {
            const auto n = std::min (blockSize, buffer.getNumSamples() - pos);
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) pos, (size_t) n);
            cascade.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    CrossfadingIIRCascade cascade;
};

struct CascadeBlockSizes : CascadeFixture, testing::WithParamInterface<int>
{
};
} // namespace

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

    ASSERT_GE (firstFullyNew, 478);
    ASSERT_LE (firstFullyNew, 481);

    for (int i = 0; i < firstFullyNew; ++i)
        ASSERT_NEAR (out[(size_t) i], 1.0 - 2.0 * (i + 1) / 480.0, 1.0e-4) << "sample " << i;

    for (auto i = (size_t) firstFullyNew; i < out.size(); ++i)
        ASSERT_EQ (out[i], -1.0f) << "sample " << i;

    EXPECT_EQ (cascade.getNumSets(), 1);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, CascadeBlockSizes, testing::Values (1, 37, maxBlock));

TEST_F (CascadeFixture, TheOldSetIsDroppedAtTheSampleItsFadeCompletes)
{
    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 10, 10);
    cascade.pushCoefficientSet (gainSet (-1.0f));

    // Stop just before the fade completes, then cross it inside one block.
    runConstant (1.0f, 470, 470);
    EXPECT_EQ (cascade.getNumSets(), 2);
    EXPECT_NEAR (cascade.getFadePosition (0), 470.0f / 480.0f, 1.0e-4f);

    const auto out = runConstant (1.0f, 30, 30);
    EXPECT_EQ (cascade.getNumSets(), 1);
    EXPECT_EQ (out.back(), -1.0f);
}

TEST_F (CascadeFixture, PushesBeforeTheNextBlockGiveOneCrossfadeTowardsTheLast)
{
    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 64, 64);

    cascade.pushCoefficientSet (gainSet (0.5f));
    cascade.pushCoefficientSet (gainSet (-1.0f));
    EXPECT_EQ (cascade.getNumSets(), 2);
    EXPECT_FLOAT_EQ (cascade.getNewestSet()->stages[0].coefficients->coefficients[0], -1.0f);

    const auto out = runConstant (1.0f, 600, 64);
    for (int i = 0; i < 470; ++i)
        ASSERT_NEAR (out[(size_t) i], 1.0 - 2.0 * (i + 1) / 480.0, 1.0e-4) << "sample " << i;
    EXPECT_EQ (out.back(), -1.0f);
}

TEST_F (CascadeFixture, AChangeDuringACrossfadeRunsThreeSetsAndDropsThemOldestFirst)
{
    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 32, 32);

    cascade.pushCoefficientSet (gainSet (2.0f));
    runConstant (1.0f, 240, 48);
    cascade.pushCoefficientSet (gainSet (3.0f));
    EXPECT_EQ (cascade.getNumSets(), 3);

    // 100 samples later: the middle fade is at 340/480, the newest at 100/480.
    const auto out = runConstant (1.0f, 100, 50);
    const double pMiddle = 340.0 / 480.0, pNewest = 100.0 / 480.0;
    EXPECT_NEAR (out.back(), (1.0 - pNewest) * ((1.0 - pMiddle) * 1.0 + pMiddle * 2.0) + pNewest * 3.0, 1.0e-3);
    EXPECT_EQ (cascade.getNumSets(), 3);

    runConstant (1.0f, 150, 50); // the middle fade completes at 480
    EXPECT_EQ (cascade.getNumSets(), 2);
    EXPECT_NEAR (cascade.getFadePosition (0), 250.0 / 480.0, 1.0e-3);

    const auto last = runConstant (1.0f, 300, 50);
    EXPECT_EQ (cascade.getNumSets(), 1);
    EXPECT_EQ (last.back(), 3.0f);
}

TEST_F (CascadeFixture, ChangesBeyondTheLimitOfSetsGoOnInTheNewestSet)
{
    // Designs y = g x, one every 10 samples, far faster than the 480-sample fades end.
    const auto gainDesign = [] (float g)
    {
        CrossfadingIIRCascade::CoefficientSet::Design d;
        d.addFirstOrder ({ g, 0.0f, 1.0f, 0.0f });
        return d;
    };

    prepareWith (gainSet (1.0f));
    runConstant (1.0f, 10, 10);

    for (int g = 2; g <= 20; ++g)
    {
        cascade.pushDesign (gainDesign ((float) g));
        ASSERT_LE (cascade.getNumSets(), CrossfadingIIRCascade::maxSets);
        EXPECT_FLOAT_EQ (cascade.getNewestSet()->stages[0].b0, (float) g);

        // Every output lies between the oldest and the newest gain.
        for (auto y : runConstant (1.0f, 10, 10))
            ASSERT_TRUE (y >= 1.0f && y <= (float) g) << y << " after gain " << g;
    }

    EXPECT_EQ (cascade.getNumSets(), CrossfadingIIRCascade::maxSets);
    EXPECT_EQ (runConstant (1.0f, 1000, 100).back(), 20.0f);
    EXPECT_EQ (cascade.getNumSets(), 1);
}

TEST_F (CascadeFixture, ASetWithoutStagesPassesTheInputThrough)
{
    prepareWith (std::make_unique<CrossfadingIIRCascade::CoefficientSet> (juce::ReferenceCountedArray<Coefficients>()));

    auto buffer = makeNoise (2, 300, 0.5f);
    juce::AudioBuffer<float> original (buffer);
    run (buffer, 37);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    juce::Array<double> magnitudes;
    cascade.getNewestSet()->getMagnitudeResponse ({ 20.0, 1000.0, 20000.0 }, magnitudes);
    EXPECT_EQ (magnitudes, juce::Array<double> ({ 1.0, 1.0, 1.0 }));
}

TEST_F (CascadeFixture, ResetDuringACrossfadeKeepsOnlyTheNewestSetWithZeroState)
{
    prepareWith (lowPassSet (200.0f, 1));
    auto noise = makeNoise (2, 1000, 0.5f, 7);
    run (noise, 100);
    cascade.pushCoefficientSet (lowPassSet (3000.0f, 2));
    auto more = makeNoise (2, 200, 0.5f, 8);
    run (more, 100);
    ASSERT_EQ (cascade.getNumSets(), 2);

    cascade.reset();
    EXPECT_EQ (cascade.getNumSets(), 1);

    // From here the output is that of a fresh filter of the newest design.
    auto input = makeNoise (2, 500, 0.5f, 9);
    juce::AudioBuffer<float> output (input);
    run (output, 64);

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

    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f);

    auto both = makeSine (2, 24000, 0.5, 2000.0, rate);
    run (both, maxBlock);
    const auto a0 = steadyAmplitude (both.getReadPointer (0), 24000, 2000.0, rate, 0.2);
    const auto a1 = steadyAmplitude (both.getReadPointer (1), 24000, 2000.0, rate, 0.2);
    EXPECT_NEAR (a0, a1, 1.0e-6);

    const auto section = Coefficients::makeLowPass (rate, 1000.0f, 0.707f)->getMagnitudeForFrequency (2000.0, rate);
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
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (1, 255, std::numeric_limits<float>::infinity());
    run (bad, 256);

    auto after = makeSine (2, 9600, 0.5, 500.0, rate);
    run (after, 480);
    EXPECT_TRUE (allFiniteAndNormal (after));
    EXPECT_EQ (cascade.getNumSets(), 1);

    const auto section = Coefficients::makeLowPass (rate, 2000.0f, 0.707f)->getMagnitudeForFrequency (500.0, rate);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (steadyAmplitude (after.getReadPointer (ch), 9600, 500.0, rate, 0.1),
                     0.5 * section * section, 1.0e-4);
}
