/*
 * Tests for the Ombrel processor: parameter order and defaults, the dB text, the clamp that keeps
 * target plus minimum and maximum gain inside a reachable output range, state restore, the mapping
 * of user parameters onto the rider node, host reset, and real riding of tone bursts. The helpers
 * convert between linear gain and decibels and set parameters by plain value. Every test calls
 * initialise on a fresh processor before it touches parameters or the rider. After each change the
 * test compares the rider node's values with the processor's, because the processor forwards its
 * parameters to that node.
 */
#include "TestHelpers.h"

#include <rider/OmbrelAudioProcessor.h>
#include <rider/Rider.h>
#include <tqfx/Gain.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// 20·log10 of a linear gain, so 0.5 gives about -6.02 dB. A gain of 0 gives minus infinity and a
// negative gain gives NaN.
float decibels (float gain)
{
    return 20.0f * std::log10 (gain);
}

// Inverse of decibels. For example, -12 dB gives 10^-0.6, about 0.251.
float gainOf (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// Converts a plain value to 0..1 through the parameter's own range and sets it with host
// notification. Listeners such as the gain-range rule and the forwarding to the rider therefore
// run just as they do for host automation.
void setPlain (juce::AudioParameterFloat& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Gives each test a new processor, already initialised in SetUp.
class OmbrelProcessor : public testing::Test
{
protected:
    void SetUp() override { processor.initialise(); }
    OmbrelAudioProcessor processor;
};
} // namespace

TEST_F (OmbrelProcessor, UserParametersFollowGlobalEnableInOrder)
{
    // The expected ID order, with globalEnable first and the six user parameters after it. The
    // index loop below relies on exactly seven.
    const char* ids[] = { "globalEnable", "targetLevel", "minGain", "maxGain", "speed", "sensitivity", "outputGain" };
    ASSERT_EQ (processor.getParameters().size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i])->getParameterID(), ids[i]);

    EXPECT_EQ (processor.getName(), "Ombrel");
    // Target and gain bounds are stored as linear gains, so the test checks them in dB with a
    // small tolerance.
    EXPECT_NEAR (decibels (processor.targetLevel->get()), -12.0f, 1.0e-4f);
    EXPECT_NEAR (decibels (processor.targetLevel->range.start), -28.0f, 1.0e-4f);
    EXPECT_NEAR (decibels (processor.minGain->range.end), -1.5f, 1.0e-4f);
    EXPECT_NEAR (decibels (processor.maxGain->range.start), 1.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (processor.speed->get(), 0.5f);
    EXPECT_FLOAT_EQ (processor.outputGain->get(), 1.0f);
    // Only the output gain's range has unity strictly inside: it sits mid-range.
    EXPECT_NEAR (processor.outputGain->convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
}

TEST (OmbrelTexts, DecibelsWithOneDecimal)
{
    const juce::String minusInfinity = juce::String::fromUTF8 ("-\xe2\x88\x9e");
    // Zero gain expects the minusInfinity text. A negative gain is shown as -100.0, 1.001 rounds
    // down to 0.0, and positive values carry an explicit plus sign.
    const std::pair<float, juce::String> cases[] = {
        { 0.0f, minusInfinity },
        { std::pow (10.0f, -0.6f), "-12.0" },
        { 1.0f, "0.0" },
        { 1.001f, "0.0" },
        { std::pow (10.0f, 0.3f), "+6.0" },
        { -1.0f, "-100.0" },
    };
    for (const auto& [gain, text] : cases)
        EXPECT_EQ (gainToDecibelText1Decimal (gain, 0), text) << gain;
}

TEST_F (OmbrelProcessor, ClampGainRangeKeepsTheReachableOutputRange)
{
    struct Case
    {
        float target, minGain, maxGain; // dB, set in this order
        float expectedMin, expectedMax; // dB
    };
    // The rule shown by these cases keeps target + minGain at or above -34 dB and target + maxGain
    // at or below +6 dB. In the last row, -20 - 12 = -32 and -20 + 12 = -8, so both bounds stay
    // where they were set.
    const Case cases[] = {
        { -28.0f, -12.0f, 6.0f, -6.0f, 6.0f }, // -40 dB reachable: the minimum rises to -6 dB
        { 0.0f, -6.0f, 12.0f, -6.0f, 6.0f },   // +12 dB over 0 dB: the maximum falls to +6 dB
        { -6.0f, -6.0f, 12.0f, -6.0f, 12.0f }, // exactly +6 dB: no change
        { -20.0f, -12.0f, 12.0f, -12.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        OmbrelAudioProcessor p;
        p.initialise();
        // The target is set first so that the clamp judges each gain against the final target.
        // Setting the gains first could clamp them against the default -12 dB target instead.
        setPlain (*p.targetLevel, gainOf (c.target));
        setPlain (*p.minGain, gainOf (c.minGain));
        setPlain (*p.maxGain, gainOf (c.maxGain));

        EXPECT_NEAR (decibels (p.minGain->get()), c.expectedMin, 0.01f) << c.target;
        EXPECT_NEAR (decibels (p.maxGain->get()), c.expectedMax, 0.01f) << c.target;
        // The node receives the values after the clamp (through its own normalised range).
        EXPECT_NEAR (p.rider->minGain->get(), p.minGain->get(), 1.0e-5f);
        // The rider's copies must equal the processor's clamped values, not the values that
        // setPlain asked for.
        EXPECT_NEAR (p.rider->maxGain->get(), p.maxGain->get(), 1.0e-5f);
        EXPECT_NEAR (p.rider->targetLevel->get(), p.targetLevel->get(), 1.0e-5f);
    }
}

TEST (OmbrelState, GainRangeRuleEndsWhateverTheTargetHolds)
{
    // The chunk: a NaN target on another element than "PARAM". The rule once chased a
    // bound its range cannot hold until the stack ran out.
    {
        OmbrelAudioProcessor p;
        p.initialise();
        // The values are nan. After restore, every parameter must still hold a finite normalised
        // value and audio must stay finite.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Qelo><X id=\"targetLevel\" value=\"nan\"/><X id=\"outputGain\" value=\"nan\"/></Qelo>";
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), chunk);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());

        for (auto* parameter : p.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);

        // One block of a quiet sine through the processor checks that no NaN from the chunk
        // reaches the output.
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            qelo::test::fillSine (buffer.getWritePointer (ch), 256, 0.1, 1000.0, 48000.0);
        p.processBlock (buffer, midi);
        EXPECT_TRUE (qelo::test::allFiniteAndNormal (buffer));
    }

    // A host may hand the target any normalised value: each bound ends inside its own range.
    for (float target : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 0.0f, 1.0f })
    {
        OmbrelAudioProcessor p;
        p.initialise();
        // Raw normalised values, including NaN, infinity and values outside 0..1, go straight in
        // without passing through convertTo0to1.
        static_cast<juce::AudioProcessorParameter*> (p.targetLevel)->setValueNotifyingHost (target);

        for (auto* bound : { p.minGain, p.maxGain })
        {
            const auto v = static_cast<juce::AudioProcessorParameter*> (bound)->getValue();
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << target << " " << bound->getName (100) << " " << v;
        }
    }
}

TEST (OmbrelState, RestoringAStateBringsBackTheGainsWhateverTheTargetBefore)
{
    // Stored settings inside the reachable range for their own target, in dB, set in this order.
    struct Stored
    {
        float target, minGain, maxGain;
    };
    // Each row already satisfies the rule for its own target. In the first row, 0 - 12 = -12 dB
    // and 0 + 6 = +6 dB; in the second, -28 - 6 = -34 dB, right at the floor.
    const Stored stored[] = { { 0.0f, -12.0f, 6.0f }, { -28.0f, -6.0f, 12.0f }, { -12.0f, -9.0f, 3.0f } };

    for (const auto& s : stored)
    {
        OmbrelAudioProcessor source;
        source.initialise();
        setPlain (*source.targetLevel, gainOf (s.target));
        setPlain (*source.minGain, gainOf (s.minGain));
        setPlain (*source.maxGain, gainOf (s.maxGain));
        // These asserts confirm the clamp left the stored gains alone, so any later difference can
        // only come from the restore.
        ASSERT_NEAR (decibels (source.minGain->get()), s.minGain, 0.01f);
        ASSERT_NEAR (decibels (source.maxGain->get()), s.maxGain, 0.01f);
        juce::MemoryBlock chunk;
        source.getStateInformation (chunk);

        // A previous target that differs from the stored one must not clamp the incoming gains
        // while the state is still arriving.
        for (float targetBefore : { -28.0f, -12.0f, 0.0f })
        {
            OmbrelAudioProcessor restored;
            restored.initialise();
            setPlain (*restored.targetLevel, gainOf (targetBefore));
            restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

            const auto where = juce::String (s.target) + " dB stored, " + juce::String (targetBefore) + " dB before";
            // Indices 1 to 3 are targetLevel, minGain and maxGain, in the order checked by the
            // first test.
            for (int i = 1; i <= 3; ++i) // target level, minimum and maximum gain
                EXPECT_FLOAT_EQ (restored.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << where << " " << source.getParameters()[i]->getName (100);
            EXPECT_NEAR (restored.rider->targetLevel->get(), restored.targetLevel->get(), 1.0e-5f) << where;
            EXPECT_NEAR (restored.rider->minGain->get(), restored.minGain->get(), 1.0e-5f) << where;
            EXPECT_NEAR (restored.rider->maxGain->get(), restored.maxGain->get(), 1.0e-5f) << where;
        }
    }

    // A state from elsewhere whose gains leave the range of its target is brought into it once
    // the whole state is in.
    OmbrelAudioProcessor restored;
    restored.initialise();
    // The values are plain gains. A target of 1.0 is 0 dB, so a maximum of +12 dB is 6 dB over the
    // limit and must come down to +6 dB. minGain is absent and keeps its own value.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Qelo><PARAM id=\"targetLevel\" value=\"1.0\"/>"
                      "<PARAM id=\"maxGain\" value=\"" +
                      juce::String (gainOf (12.0f), 8) + "\"/></Qelo>";
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), chunk);
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_NEAR (decibels (restored.maxGain->get()), 6.0f, 0.01f);
    EXPECT_NEAR (restored.rider->maxGain->get(), restored.maxGain->get(), 1.0e-5f);
}

TEST (OmbrelBuild, NodeTakesTheProcessorsValuesNotThePresets)
{
    // A processor whose user values differ from the embedded preset's before the graph is built.
    struct Preset : OmbrelAudioProcessor
    {
        // This runs before the graph is built. setValue changes the values without notifying the
        // host, so the rider can only learn them when the build reads the processor.
        void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
        {
            OmbrelAudioProcessor::createParameters (layout);
            static_cast<juce::AudioProcessorParameter*> (targetLevel)->setValue (targetLevel->convertTo0to1 (gainOf (-20.0f)));
            static_cast<juce::AudioProcessorParameter*> (maxGain)->setValue (maxGain->convertTo0to1 (gainOf (9.0f)));
        }
    } p;
    p.initialise();

    // The rider must carry the processor's -20 dB target and +9 dB maximum, and the untouched
    // minimum reads -6 dB.
    EXPECT_NEAR (decibels (p.rider->targetLevel->get()), -20.0f, 0.01f);
    EXPECT_NEAR (decibels (p.rider->maxGain->get()), 9.0f, 0.01f);
    EXPECT_NEAR (decibels (p.rider->minGain->get()), -6.0f, 0.01f);
    // Hidden values come from the preset.
    EXPECT_EQ (p.rider->gateAction->getCurrentChoiceName(), "0dB");
    EXPECT_NEAR (p.rider->pfRelease->get(), 21.665f, 1.0e-3f);
    EXPECT_EQ (p.rider->historyInterval->getCurrentChoiceName(), "256");
    EXPECT_EQ (p.graph.getTag(), "Global");
    EXPECT_EQ (p.rider->getTag(), "Global");
}

TEST_F (OmbrelProcessor, SpeedAndSensitivityMapOntoTheRider)
{
    struct Case
    {
        juce::AudioParameterFloat* source;
        float value;
        juce::AudioParameterFloat* target;
        float expected;
        float tolerance;
    };
    // Speed runs from 1600 ms at 0 to 1 ms at 1. Sensitivity maps 0 to a gate threshold gain of 1
    // (0 dB) and 1 to -90 dB. Each tolerance is scaled to the size of its expected value.
    const Case cases[] = {
        { processor.speed, 0.0f, processor.rider->speed, 1600.0f, 0.5f },
        { processor.speed, 1.0f, processor.rider->speed, 1.0f, 0.01f },
        { processor.sensitivity, 0.0f, processor.rider->gateThreshold, 1.0f, 1.0e-4f },
        { processor.sensitivity, 1.0f, processor.rider->gateThreshold, gainOf (-90.0f), 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        setPlain (*c.source, c.value);
        EXPECT_NEAR (c.target->get(), c.expected, c.tolerance) << c.source->getName (100) << " " << c.value;
    }

    // The speed falls monotonically from 1600 ms to 1 ms.
    float previous = 1.0e9f;
    for (float s = 0.0f; s <= 1.0f; s += 0.125f)
    {
        setPlain (*processor.speed, s);
        EXPECT_LT (processor.rider->speed->get(), previous);
        previous = processor.rider->speed->get();
    }
}

TEST_F (OmbrelProcessor, GlobalEnableAndOutputGainReachTheGraph)
{
    // A global enable of 0 must switch the graph's bypass on, and 1 must switch it off.
    processor.globalEnable->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (processor.graph.bypass->get());
    processor.globalEnable->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (processor.graph.bypass->get());

    // A plain gain of 2 (about +6 dB) must reach the output gain node unchanged.
    setPlain (*processor.outputGain, 2.0f);
    EXPECT_NEAR (processor.outputGainNode->gain->get(), 2.0f, 1.0e-5f);
}

TEST_F (OmbrelProcessor, AHostResetWithNoBlockAfterItClearsTheHistoryAtOnce)
{
    // JUCE's VST3 wrapper resets when processing stops; no block may follow.
    qelo::test::prepareAndPlayNoise (processor, 40);

    // The callback returns true after each count, so the walk visits every history entry.
    const auto entries = [&]
    {
        int count = 0;
        processor.rider->forEachHistoryEntry ([&] (const tqfx::Rider::HistoryEntry&)
                                              { return ++count > 0; });
        return count;
    };
    ASSERT_GT (entries(), 0);

    // No processBlock follows the reset, so the history has to be cleared inside reset itself.
    processor.reset();
    EXPECT_EQ (entries(), 0);
}

namespace
{
struct Burst
{
    float inputDb;
};

// Runs 1 kHz tone bursts stepping between levels through the whole processor and returns, for each
// burst, the output peak over its last 200 ms.
std::vector<float> rideBursts (OmbrelAudioProcessor& processor, double rate, const std::vector<Burst>& bursts, double burstSeconds)
{
    // With 480-sample blocks, a 2 s burst at 48 kHz is 96000 samples, which is 200 blocks. At 44.1
    // kHz it is 88200 samples and the loop runs 184 blocks, slightly past the burst length.
    const int blockSize = 480;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.reset();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> peaks;
    const int burstSamples = (int) (rate * burstSeconds);
    // The window covers the last 200 ms: at 48 kHz it starts at 96000 - 9600 = 86400, and only
    // blocks starting at or after that point count.
    const int measureFrom = burstSamples - (int) (rate * 0.2);
    const double w = juce::MathConstants<double>::twoPi * 1000.0 / rate;
    // The sample counter spans all bursts, so the sine's phase carries on unbroken at each change
    // of level.
    long long n = 0;

    for (const auto& burst : bursts)
    {
        const double amplitude = std::pow (10.0, burst.inputDb / 20.0);
        float peak = 0.0f;
        for (int done = 0; done < burstSamples; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i, ++n)
            {
                const auto x = (float) (amplitude * std::sin (w * (double) n));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);
            if (done >= measureFrom)
                peak = std::max (peak, qelo::test::peak (buffer));
        }
        peaks.push_back (decibels (peak));
    }
    return peaks;
}
} // namespace

TEST (OmbrelRiding, OutputSitsAtTheTargetWithinTheGainRangeAndStopsAtItsEnds)
{
    // Target -12 dB, gains -6..+6 dB; sensitivity 1 puts the gate at -90 dB, out of the way.
    const std::vector<Burst> bursts { { -15.0f }, { -40.0f }, { -6.0f }, { -18.0f }, { -9.0f }, { -3.0f }, { -30.0f } };

    for (double rate : { 44100.0, 48000.0 })
    {
        OmbrelAudioProcessor processor;
        processor.initialise();
        setPlain (*processor.sensitivity, 1.0f);

        const auto peaks = rideBursts (processor, rate, bursts, 2.0);

        for (size_t i = 0; i < bursts.size(); ++i)
        {
            // The gain needed to reach -12 dB is clamped to ±6 dB. A -15 dB burst gets +3 dB and
            // ends at -12 dB. A -40 dB burst needs +28 dB, gets only +6 dB, and ends at -34 dB.
            const float required = -12.0f - bursts[i].inputDb;
            const float applied = juce::jlimit (-6.0f, 6.0f, required);
            EXPECT_NEAR (peaks[i], bursts[i].inputDb + applied, 0.5f)
                << rate << " Hz, burst at " << bursts[i].inputDb << " dBFS";
        }
    }
}

TEST (OmbrelRiding, NonFiniteAndLoudInputDoNotPoisonTheGain)
{
    OmbrelAudioProcessor processor;
    processor.initialise();
    // The fastest speed (1 ms) lets the rider settle within the second of tone that follows each
    // bad block.
    setPlain (*processor.speed, 1.0f);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Each whole block is filled with one bad value and processed once before the recovery tone.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 100.0f /* +40 dBFS */ })
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), bad, 256);
        processor.processBlock (buffer, midi);

        // Then a steady -18 dBFS tone for a second: the rider must ride it to -12 dBFS again.
        float lastPeak = 0.0f;
        for (int block = 0; block < 190; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                qelo::test::fillSine (buffer.getWritePointer (ch), 256, gainOf (-18.0f), 1000.0, 48000.0, block * 256 * 0.1309);
            processor.processBlock (buffer, midi);
            ASSERT_TRUE (qelo::test::allFiniteAndNormal (buffer)) << bad << " block " << block;
            lastPeak = qelo::test::peak (buffer);
        }
        // A -18 dB input plus the +6 dB maximum gives exactly the -12 dB target, so recovery is
        // reachable within the gain range.
        EXPECT_NEAR (decibels (lastPeak), -12.0f, 0.5f) << bad;
    }
}
