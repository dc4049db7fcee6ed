/*
 * Tests tqfx::ParamMapper, which listens to a source parameter and sets each target node parameter
 * through a per-target curve (min, max, skew, and optionally floor and ceiling) plus a shared
 * global skew. Each test builds a mapper over Gain, IIRFilter or Rider nodes, moves the source or
 * a curve parameter with setPlain, and reads the targets' normalised values, tracing one source
 * value through its curve. Further tests cover parameter ids and names, the inverse mapping,
 * enabling, mappers chained through a shared parameter, repeated notices, updates from two
 * threads, curve texts in state XML, and the untouched audio path.
 */
#include "NodeTestUtilities.h"

#include <rider/Rider.h>
#include <tqfx/Gain.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using nodetest::makeStateElement;
using nodetest::setPlain;
using tqfx::ParamMapper;

// Reads through the base class, so the result is the normalised 0..1 value, not the plain gain.
float normalised (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }
float valueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text) { return parameter.getValueForText (text); }

// A gain node from 0 to 2 has a linear range: its normalised value is half its gain.
std::unique_ptr<tqfx::Gain> makeLinearTarget (const juce::String& name)
{
    // Range 0..2 with a default of 1, so in these tests a target's normalised value is half its
    // gain.
    auto node = std::make_unique<tqfx::Gain> (0.0f, 2.0f, 1.0f);
    node->setName (name);
    return node;
}

juce::StringArray parameterIDs (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    return ids;
}

//==============================================================================
TEST (ParamMapper, CurveParameterIdsAndNamesComeFromTheTargetNode)
{
    // Shows that names are cut by characters, not bytes: 20 of these make 20 characters.
    const auto e = juce::String::fromUTF8 ("\xc3\xa9"); // two bytes, one character

    struct Case
    {
        juce::String nodeName;
        int flags;
        juce::String expectedPrefix;
    };

    // Node names are cut to 20 characters before /gain/, so the 26-letter name keeps a to t. The
    // longest id, twentyCharacterNames/gain/floor, is 20 + 6 + 5 = 31 characters, still within the
    // checked limit.
    const Case cases[] = {
        { "exciterGain", 0, "exciterGain/gain/" },
        { "abcdefghijklmnopqrstuvwxyz", 0, "abcdefghijklmnopqrst/gain/" },
        { juce::String::repeatedString (e, 25), ParamMapper::floorAndCeiling, juce::String::repeatedString (e, 20) + "/gain/" },
        { "twentyCharacterNames", ParamMapper::floorAndCeiling, "twentyCharacterNames/gain/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.nodeName);
        auto node = makeLinearTarget (c.nodeName);
        juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.5f);
        ParamMapper mapper (&source, { { node.get(), node->gain, c.flags } }, false);

        // Expected order: enable and global skew first, then the target's min and max, floor and
        // ceiling only when flagged, and the target's own skew last.
        juce::StringArray expected { "enable", "skew", c.expectedPrefix + "min", c.expectedPrefix + "max" };
        if (c.flags & ParamMapper::floorAndCeiling)
            expected.addArray (juce::StringArray { c.expectedPrefix + "floor", c.expectedPrefix + "ceil" });
        expected.add (c.expectedPrefix + "skew");

        const auto ids = parameterIDs (mapper);
        EXPECT_EQ (ids, expected);

        for (const auto& id : ids)
            EXPECT_LE (id.length(), 31) << id;

        // Display names use the full node name, not the cut one used in ids, followed by the
        // target parameter's name and the curve part.
        const auto& mapping = mapper.mappings.getReference (0);
        const auto namePrefix = c.nodeName + " Gain ";
        EXPECT_EQ (mapping.min->getName (100), namePrefix + "Min");
        EXPECT_EQ (mapping.max->getName (100), namePrefix + "Max");
        EXPECT_EQ (mapping.skew->getName (100), namePrefix + "Skew");
        if (c.flags & ParamMapper::floorAndCeiling)
        {
            EXPECT_EQ (mapping.floor->getName (100), namePrefix + "Floor");
            EXPECT_EQ (mapping.ceil->getName (100), namePrefix + "Ceiling");
        }
        else
        {
            // Without the floorAndCeiling flag, these curve parameters are never created.
            EXPECT_EQ (mapping.floor, nullptr);
            EXPECT_EQ (mapping.ceil, nullptr);
        }
    }

    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.5f);
    auto node = makeLinearTarget ("x");
    ParamMapper mapper (&source, { { node.get(), node->gain, 0 } }, false);
    EXPECT_EQ (mapper.enable->getName (100), "Enable");
    EXPECT_EQ (mapper.globalSkew->getName (100), "Global Skew");
}

//==============================================================================
struct CurveCase
{
    const char* what;
    float min, max, targetSkew;
    int flags;
    float globalSkew;
    bool symmetricGlobal;
    float source;   // on a 0..1 source
    float expected; // the target's normalised value
};

// Expected for a symmetric skew of 2 at source 0.75: the upper half is rescaled, 0.5, raised to
// 1/2 gives sqrt 0.5, and mapped back this comes to 0.5 + 0.5·sqrt 0.5 ≈ 0.854.
const float halfRoot = 0.5f * (1.0f + std::sqrt (0.5f)); // (1 + sqrt 0.5) / 2

// A skew of 2 acts as power 1/2, so 0.25 gives 0.5, and a global skew does the same. Falling
// curves skew the reversed proportion: 1 − 0.75 = 0.25 gives 0.5. Direct rows skew the source
// itself, even when falling: 0.8 − 0.6·sqrt 0.25 = 0.5. Floor rows clamp between 0.4 and 0.6.
const CurveCase curveCases[] = {
    { "rising, middle", 0.2f, 0.8f, 1.0f, 0, 1.0f, false, 0.5f, 0.5f },
    { "rising, bottom", 0.2f, 0.8f, 1.0f, 0, 1.0f, false, 0.0f, 0.2f },
    { "rising, top", 0.2f, 0.8f, 1.0f, 0, 1.0f, false, 1.0f, 0.8f },
    { "falling, bottom", 0.8f, 0.2f, 1.0f, 0, 1.0f, false, 0.0f, 0.8f },
    { "falling, top", 0.8f, 0.2f, 1.0f, 0, 1.0f, false, 1.0f, 0.2f },
    { "min equals max", 0.3f, 0.3f, 2.0f, 0, 2.0f, false, 0.9f, 0.3f },
    { "target skew 2", 0.0f, 1.0f, 2.0f, 0, 1.0f, false, 0.25f, 0.5f },
    { "falling, skewed on the reversed proportion", 1.0f, 0.0f, 2.0f, 0, 1.0f, false, 0.75f, 0.5f },
    { "symmetric target skew, upper half", 0.0f, 1.0f, 2.0f, ParamMapper::symmetricSkew, 1.0f, false, 0.75f, halfRoot },
    { "symmetric target skew, lower half", 0.0f, 1.0f, 2.0f, ParamMapper::symmetricSkew, 1.0f, false, 0.25f, 1.0f - halfRoot },
    { "global skew 2", 0.0f, 1.0f, 1.0f, 0, 2.0f, false, 0.25f, 0.5f },
    { "symmetric global skew, middle", 0.0f, 1.0f, 1.0f, 0, 2.0f, true, 0.5f, 0.5f },
    { "symmetric global skew, upper half", 0.0f, 1.0f, 1.0f, 0, 2.0f, true, 0.75f, halfRoot },
    { "symmetric global skew, lower half", 0.0f, 1.0f, 1.0f, 0, 2.0f, true, 0.25f, 1.0f - halfRoot },
    { "direct, falling and skewed", 0.8f, 0.2f, 2.0f, ParamMapper::directMapping, 1.0f, false, 0.25f, 0.5f },
    { "direct, bottom", 0.2f, 0.8f, 1.0f, ParamMapper::directMapping, 1.0f, false, 0.0f, 0.2f },
    { "floor above ceiling, low", 0.0f, 1.0f, 1.0f, ParamMapper::floorAndCeiling, 1.0f, false, 0.1f, 0.4f },
    { "floor above ceiling, inside", 0.0f, 1.0f, 1.0f, ParamMapper::floorAndCeiling, 1.0f, false, 0.5f, 0.5f },
    { "floor above ceiling, high", 0.0f, 1.0f, 1.0f, ParamMapper::floorAndCeiling, 1.0f, false, 0.9f, 0.6f },
};

TEST (ParamMapper, MapsTheSourceThroughEachTargetsCurve)
{
    for (const auto& c : curveCases)
    {
        SCOPED_TRACE (c.what);
        auto node = makeLinearTarget ("band");
        juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.0f);
        ParamMapper mapper (&source, { { node.get(), node->gain, c.flags } }, c.symmetricGlobal);
        const auto& mapping = mapper.mappings.getReference (0);

        setPlain (*mapping.min, c.min);
        setPlain (*mapping.max, c.max);
        setPlain (*mapping.skew, c.targetSkew);
        setPlain (*mapper.globalSkew, c.globalSkew);
        // Floor 0.6 sits above ceiling 0.4 on purpose; the floor rows expect results clamped to
        // 0.4..0.6 either way round.
        if (mapping.floor != nullptr)
        {
            setPlain (*mapping.floor, 0.6f);
            setPlain (*mapping.ceil, 0.4f);
        }

        // Through the listener, as a host or editor change of the source arrives.
        setPlain (source, c.source);
        // The value the listener set on the target and a direct mapValue call must agree.
        EXPECT_NEAR (normalised (*node->gain), c.expected, 1.0e-5f);
        EXPECT_NEAR (mapper.mapValue (c.source, node->gain), c.expected, 1.0e-5f);
    }
}

TEST (ParamMapper, EveryResultLiesBetweenFloorAndCeiling)
{
    auto node = makeLinearTarget ("band");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.0f);
    ParamMapper mapper (&source, { { node.get(), node->gain, ParamMapper::floorAndCeiling } }, false);
    const auto& mapping = mapper.mappings.getReference (0);
    setPlain (*mapping.floor, 0.6f);
    setPlain (*mapping.ceil, 0.4f);
    // A target skew of 3 bends the curve hard, yet each of the 101 source steps must still land
    // within the 0.4..0.6 band, allowing float slack.
    setPlain (*mapping.skew, 3.0f);

    for (int i = 0; i <= 100; ++i)
    {
        const auto v = mapper.mapValue ((float) i / 100.0f, node->gain);
        EXPECT_GE (v, 0.4f - 1.0e-6f);
        EXPECT_LE (v, 0.6f + 1.0e-6f);
    }
}

//==============================================================================
TEST (ParamMapper, InverseMappingGivesTheSourceValueBack)
{
    struct Case
    {
        const char* what;
        float min, max, targetSkew;
        int flags;
        float globalSkew;
        bool symmetricGlobal;
    };

    const Case cases[] = {
        { "rising", 0.1f, 0.9f, 1.0f, 0, 1.0f, false },
        { "falling", 0.9f, 0.1f, 1.0f, 0, 1.0f, false },
        { "rising, skewed", 0.05f, 0.7f, 0.4f, 0, 1.0f, false },
        { "falling, skewed", 0.8f, 0.3f, 2.5f, 0, 1.0f, false },
        { "symmetric target skew", 0.2f, 0.95f, 3.0f, ParamMapper::symmetricSkew, 1.0f, false },
        { "global skew", 0.1f, 0.9f, 1.0f, 0, 0.5f, false },
        { "symmetric global skew, falling", 0.9f, 0.2f, 0.7f, 0, 2.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Skewed ranges on both sides, as a frequency knob driving a skewed gain.
        auto node = std::make_unique<tqfx::Gain> (0.0f, std::pow (10.0f, 1.2f), 1.0f);
        node->setName ("band");
        juce::AudioParameterFloat source ({ "source", 1 }, "Source",
                                          juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f);
        ParamMapper mapper (&source, { { node.get(), node->gain, c.flags } }, c.symmetricGlobal);
        const auto& mapping = mapper.mappings.getReference (0);
        setPlain (*mapping.min, c.min);
        setPlain (*mapping.max, c.max);
        setPlain (*mapping.skew, c.targetSkew);
        setPlain (*mapper.globalSkew, c.globalSkew);

        // Checks 19 interior source points, from normalised 0.05 to 0.95, each with a tolerance of
        // 0.02 % of x.
        for (int i = 1; i < 20; ++i)
        {
            const auto x = source.convertFrom0to1 ((float) i / 20.0f);
            // y is the plain target value that the forward mapping gives for x; feeding it to
            // inverseMapValue must give x back.
            const auto y = node->gain->convertFrom0to1 (mapper.mapValue (x, node->gain));
            EXPECT_NEAR (mapper.inverseMapValue (y, node->gain), x, x * 2.0e-4f) << "source " << x;
        }
    }
}

TEST (ParamMapper, InverseOfAFlatOrDirectCurveIsTheMiddleOfTheSource)
{
    struct Case
    {
        int flags;
        float min, max, globalSkew;
        bool symmetricGlobal;
        float expectedProportion;
    };

    // For a flat curve or a direct mapping, the inverse ignores the target value 0.77 and returns
    // a fixed proportion of the source range, which is scaled to 0..10 below.
    const Case cases[] = {
        { 0, 0.3f, 0.3f, 1.0f, false, 0.5f },
        { 0, 0.3f, 0.3f, 2.0f, false, 0.25f }, // 0.5 ^ 2: the global skew undone
        { 0, 0.3f, 0.3f, 2.0f, true, 0.5f },
        { ParamMapper::directMapping, 0.1f, 0.9f, 1.0f, false, 0.5f },
    };

    for (const auto& c : cases)
    {
        auto node = makeLinearTarget ("band");
        juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 10.0f, 0.0f);
        ParamMapper mapper (&source, { { node.get(), node->gain, c.flags } }, c.symmetricGlobal);
        const auto& mapping = mapper.mappings.getReference (0);
        setPlain (*mapping.min, c.min);
        setPlain (*mapping.max, c.max);
        setPlain (*mapper.globalSkew, c.globalSkew);

        EXPECT_NEAR (mapper.inverseMapValue (0.77f, node->gain), 10.0f * c.expectedProportion, 1.0e-4f);
    }
}

TEST (ParamMapper, AParameterThatIsNoTargetMapsToZero)
{
    auto node = makeLinearTarget ("band");
    auto other = makeLinearTarget ("other");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.5f);
    ParamMapper mapper (&source, { { node.get(), node->gain, 0 } }, false);

    // A parameter the mapper does not target maps to 0 in both directions.
    EXPECT_EQ (mapper.mapValue (0.5f, other->gain), 0.0f);
    EXPECT_EQ (mapper.inverseMapValue (1.0f, other->gain), 0.0f);
}

//==============================================================================
TEST (ParamMapper, TargetsTakeTheirValuesAtConstructionAndFollowEveryCurveChange)
{
    auto a = makeLinearTarget ("a");
    auto b = makeLinearTarget ("b");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.25f);
    // Construction maps the current source, 0.25, through each default curve, which leaves both
    // targets at 0.25.
    ParamMapper mapper (&source, juce::Array<ParamMapper::Target> (ParamMapper::Target { a.get(), a->gain, 0 }, ParamMapper::Target { b.get(), b->gain, 0 }), false);

    EXPECT_FLOAT_EQ (normalised (*a->gain), 0.25f);
    EXPECT_FLOAT_EQ (normalised (*b->gain), 0.25f);

    // Reversing b's curve to 1..0 remaps b at once, with no change to the source, giving 1 − 0.25
    // = 0.75, while a keeps 0.25.
    setPlain (*mapper.mappings.getReference (1).min, 1.0f);
    setPlain (*mapper.mappings.getReference (1).max, 0.0f);
    EXPECT_FLOAT_EQ (normalised (*a->gain), 0.25f);
    EXPECT_FLOAT_EQ (normalised (*b->gain), 0.75f);
}

TEST (ParamMapper, DisabledMapperLeavesTargetsAloneUntilEnabledAgain)
{
    auto node = makeLinearTarget ("band");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.2f);
    ParamMapper mapper (&source, { { node.get(), node->gain, 0 } }, false);

    *mapper.enable = false;
    // While the mapper is disabled, neither the source moving to 0.9 nor the change to max reaches
    // the target.
    setPlain (source, 0.9f);
    setPlain (*mapper.mappings.getReference (0).max, 0.5f);
    EXPECT_FLOAT_EQ (normalised (*node->gain), 0.2f);

    *mapper.enable = true;
    // Re-enabling maps the current source at once: 0 + (0.5 − 0)·0.9 = 0.45.
    EXPECT_FLOAT_EQ (normalised (*node->gain), 0.45f);
}

TEST (ParamMapper, ATargetThatIsAnotherMappersSourcePassesTheChangeOn)
{
    auto middle = makeLinearTarget ("middle");
    auto last = makeLinearTarget ("last");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.0f);
    ParamMapper first (&source, { { middle.get(), middle->gain, 0 } }, false);
    // second takes middle's gain as its source, so first's write to middle reaches second, and
    // last gets the reversed value 1 − 0.3 = 0.7.
    ParamMapper second (middle->gain, { { last.get(), last->gain, 0 } }, false);
    setPlain (*second.mappings.getReference (0).min, 1.0f);
    setPlain (*second.mappings.getReference (0).max, 0.0f);

    setPlain (source, 0.3f);
    EXPECT_FLOAT_EQ (normalised (*middle->gain), 0.3f);
    EXPECT_NEAR (normalised (*last->gain), 0.7f, 1.0e-6f);
}

TEST (ParamMapper, ANoticeOfTheValueItMappedLeavesAFilterTargetPlayingOn)
{
    // Listeners can hear of one source value twice (a rule that moved the source tells them again
    // later, on the message thread). Only a new value may push the filter a new design: each push
    // crossfades to a filter starting from rest, so the second notice would change the sound at
    // whatever moment it came.
    struct Chain
    {
        tqfx::IIRFilter filter { tqfx::IIRFilter::lowPassButterworth, false };
        juce::AudioParameterFloat source { { "source", 1 }, "Source", 0.0f, 1.0f, 0.3f };
        // Declared after filter and source because members are built in declaration order, so both
        // exist when the mapper is constructed.
        ParamMapper mapper { &source, { { &filter, filter.cutoff, 0 } }, false };
    };
    // Two identical chains; only toldAgain gets the repeated notice.
    Chain told, toldAgain;

    const auto run = [] (Chain& chain, int numSamples)
    { return nodetest::runBlocks (chain.filter, numSamples, 256, [] (int, int i)
                                  { return 0.5f * std::sin (0.05f * (float) i); }); };
    for (auto* chain : { &told, &toldAgain })
    {
        chain->filter.prepareToPlay (48000.0, 256);
        run (*chain, 1024);
    }

    // Resends the unchanged value. The two outputs below must then match sample for sample, which
    // shows the notice pushed no new filter design.
    toldAgain.source.sendValueChangedMessageToListeners (normalised (toldAgain.source));
    const auto after = run (told, 4096);
    const auto afterNotice = run (toldAgain, 4096);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_EQ (after.getSample (ch, i), afterNotice.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // A new value still maps.
    setPlain (toldAgain.source, 0.6f);
    // The default curve passes the new value 0.6 through to the cutoff unchanged.
    EXPECT_FLOAT_EQ (normalised (*toldAgain.filter.cutoff), 0.6f);
}

TEST (ParamMapper, SourceMovedOnTwoThreadsLeavesEveryTargetAtItsLastValue)
{
    // A host's automation (through the source's listeners) and a rule that stores the source and
    // updates the mapper itself, at once on two threads: once both stop, every target holds the
    // mapping of the source's last value, whichever thread mapped last.
    std::vector<std::unique_ptr<tqfx::Gain>> nodes;
    juce::Array<ParamMapper::Target> targets;
    for (int i = 0; i < 8; ++i)
    {
        nodes.push_back (makeLinearTarget ("band" + juce::String (i)));
        targets.add ({ nodes.back().get(), nodes.back()->gain, 0 });
    }
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.5f);
    ParamMapper mapper (&source, targets, false);

    // Counts rounds in which a final update() changed some target, meaning a target had been left
    // holding something other than the mapping of the source's last value.
    int staleRounds = 0;
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<bool> stop { false };
        // Host thread: setPlain goes through setValueNotifyingHost, so the mapper's listener maps
        // each move.
        std::thread host ([&, round]
                          {
                              // Each thread and round draws from its own seeded sequence of
                              // values.
                              juce::Random moves (2 * round);
                              while (! stop.load())
                                  setPlain (source, moves.nextFloat()); });
        // Rule thread: the base setValue stores the value without notifying listeners, and
        // update() then maps the stored value itself.
        std::thread rule ([&, round]
                          {
                              juce::Random moves (2 * round + 1);
                              while (! stop.load())
                              {
                                  static_cast<juce::AudioProcessorParameter&> (source).setValue (moves.nextFloat());
                                  mapper.update();
                              } });
        // 2 ms of contention per round, over 200 rounds.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        stop = true;
        host.join();
        rule.join();

        std::vector<float> left;
        for (auto& node : nodes)
            left.push_back (normalised (*node->gain));
        // Once both threads have stopped, one more update maps the final source value; any target
        // it changes was stale.
        mapper.update();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (left[i] != normalised (*nodes[i]->gain))
            {
                ++staleRounds;
                break;
            }
    }
    EXPECT_EQ (staleRounds, 0);
}

TEST (ParamMapper, MapperDoesNotTouchTheAudio)
{
    auto node = makeLinearTarget ("band");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.5f);
    ParamMapper mapper (&source, { { node.get(), node->gain, 0 } }, false);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, std::sin (0.1f * (float) (i + ch)));
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;

    mapper.prepareToPlay (48000.0, 64);
    // processBlock must leave every sample of the buffer exactly as it was.
    mapper.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

//==============================================================================
TEST (ParamMapper, CurveValuesReadInTheTargetsUnits)
{
    // Gain node with unity inside its range: normalised values are not gains.
    auto node = std::make_unique<tqfx::Gain> (0.0f, std::pow (10.0f, 1.2f), 1.0f);
    node->setName ("exciterGain");
    juce::AudioParameterFloat source ({ "source", 1 }, "Source", 0.0f, 1.0f, 0.5f);
    ParamMapper mapper (&source, { { node.get(), node->gain, ParamMapper::floorAndCeiling } }, false);
    const auto& mapping = mapper.mappings.getReference (0);

    for (auto* curve : { mapping.min, mapping.max, mapping.floor, mapping.ceil })
    {
        // The curve parameters share the target's range and texts, so the target's normalised −24
        // dB position reads back as -24.00 dB, and texts are parsed in dB.
        const auto normalised = node->gain->convertTo0to1 (std::pow (10.0f, -24.0f / 20.0f));
        curve->setValueNotifyingHost (normalised);
        EXPECT_EQ (curve->getCurrentValueAsText(), "-24.00");
        EXPECT_EQ (curve->getLabel(), "dB");
        EXPECT_NEAR (valueForText (*curve, "-24.00"), normalised, 1.0e-5f);
        // +6.00 parses to a gain of 10^0.3, placed with the target's range.
        EXPECT_NEAR (valueForText (*curve, "+6.00"), node->gain->convertTo0to1 (std::pow (10.0f, 0.3f)), 1.0e-5f);
    }

    // Skews print with three decimals and no unit, and both start at 1.
    EXPECT_EQ (mapping.skew->getCurrentValueAsText(), "1.000");
    EXPECT_EQ (mapper.globalSkew->getCurrentValueAsText(), "1.000");
    EXPECT_EQ (mapper.globalSkew->getLabel(), "");
}

TEST (ParamMapper, RiderCurvesFromTheirTextsPlaceTheMiddleOfTheUserRange)
{
    // The rider's sensitivity and speed curves, given as display texts like a background preset.
    tqfx::Rider rider;
    rider.setName ("rider");
    juce::AudioParameterFloat sensitivity ({ "sensitivity", 1 }, "Sensitivity", 0.0f, 1.0f, 0.5f);
    juce::AudioParameterFloat speed ({ "speed", 1 }, "Speed", 0.0f, 1.0f, 0.5f);
    // Two mappers drive the one rider: sensitivity drives gateThreshold, and speed drives speed.
    ParamMapper sensitivityMapper (&sensitivity, { { &rider, rider.gateThreshold, 0 } }, false);
    ParamMapper speedMapper (&speed, { { &rider, rider.speed, 0 } }, false);
    // These names go into each state element built below, so loadStateXml is given state carrying
    // the mapper's own name.
    sensitivityMapper.setName ("sensitivityParamMapper");
    speedMapper.setName ("speedParamMapper");

    auto apply = [] (ParamMapper& mapper, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // Builds a Processor element from id and text pairs, as presets store them, and loads it;
        // each text is parsed in its curve's own units.
        mapper.loadStateXml (makeStateElement (mapper.getName(), values), {});
    };

    // Sensitivity runs the gate threshold from 0 dB down to -90 dB, with a target skew of 1.903
    // and a global skew of 1.
    apply (sensitivityMapper, { { "skew", "1.000" },
                                { "rider/gateThreshold/min", "0.00" },
                                { "rider/gateThreshold/max", "-90.00" },
                                { "rider/gateThreshold/skew", "1.903" } });
    // Speed falls from 1600 to 1, with a target skew of 0.522 and a global skew of 0.8.
    apply (speedMapper, { { "skew", "0.800" },
                          { "rider/speed/min", "1600.000" },
                          { "rider/speed/max", "1.000" },
                          { "rider/speed/skew", "0.522" } });

    // The curves' own texts read back as written.
    EXPECT_EQ (speedMapper.createStateXml()->getChildByAttribute ("id", "rider/speed/min")->getStringAttribute ("value"), "1600.000");
    // Saved state writes each curve back as the same text it was loaded from.
    EXPECT_EQ (sensitivityMapper.createStateXml()->getChildByAttribute ("id", "rider/gateThreshold/max")->getStringAttribute ("value"), "-90.00");

    // At the middle of the user range: -27.47 dB and 167.877 ms, the rider's stored defaults.
    EXPECT_EQ (rider.gateThreshold->getCurrentValueAsText(), "-27.47");
    EXPECT_EQ (rider.speed->getCurrentValueAsText(), "167.877");

    // A source at 0 gives each curve's min; a source at 1, below, gives its max.
    setPlain (sensitivity, 0.0f);
    setPlain (speed, 0.0f);
    EXPECT_EQ (rider.gateThreshold->getCurrentValueAsText(), "0.00");
    EXPECT_EQ (rider.speed->getCurrentValueAsText(), "1600.000");

    setPlain (sensitivity, 1.0f);
    setPlain (speed, 1.0f);
    EXPECT_EQ (rider.gateThreshold->getCurrentValueAsText(), "-90.00");
    EXPECT_EQ (rider.speed->getCurrentValueAsText(), "1.000");
}
} // namespace
