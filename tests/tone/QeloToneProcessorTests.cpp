/*
 * Checks the tone processor's host parameters and their texts, the names and tags of its graph
 * nodes, and the embedded preset documents and how loading applies them. It also checks how modes,
 * knob mappings and change notices drive the equaliser and exciter nodes. A central rule under
 * test pushes the high-pass and low-pass knobs to half an octave apart when a move brings them
 * much closer, pulling the moved knob back when the other reaches its range end. Because of that
 * rule, several tests build fresh processors and write knobs in a set order. Fixture tests get an
 * initialised processor from SetUp, while state tests compare restored, rebuilt and freshly loaded
 * instances value by value.
 */
#include "TestHelpers.h"
#include "ToneTestSupport.h"

#include <tqfx/Compressor.h>
#include <tqfx/FFTDisplay.h>
#include <tqfx/Gain.h>
#include <tqfx/Graph.h>
#include <tqfx/VolumeMeter.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qelo::test;

namespace
{
class ToneProcessor : public testing::Test
{
protected:
    // initialise builds the parameters and node graph; every fixture test reads nodes, so it must
    // run before the test body.
    void SetUp() override { processor.initialise(); }
    qelo::test::ExposedToneProcessor processor;
};

// Distance in octaves from high-pass to low-pass cutoff in the nodes' Hz: 20000 and 14142 Hz give
// 0.5; a crossed pair gives a negative number.
double octavesBetweenFilters (QeloToneAudioProcessor& p)
{
    return std::log2 (p.tonePreLPF->cutoff->get()) - std::log2 (p.tonePreHPF->cutoff->get());
}

// The knob value whose cutoff, without a custom mapping, is that frequency.
float knobForHz (double hz)
{
    // Inverts cutoff = 20 Hz times 1000 to the power of the knob, which runs from 20 Hz at 0 to 20
    // kHz at 1; for example 632.5 Hz gives 0.5.
    return (float) (std::log (hz / 20.0) / std::log (1000.0));
}

double decibels (double gain)
{
    // No floor here: a gain of 0 gives minus infinity.
    return 20.0 * std::log10 (gain);
}

/** Counts the change notices a listener receives. */
struct NoticeCounter : juce::ChangeListener
{
    // Counts callbacks, not changes: notices coalesced before delivery arrive as one.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

//==============================================================================
TEST_F (ToneProcessor, HostParametersInOrderWithRangesAndTexts)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float min, max, defaultValue;
    };
    // The nine tone knobs follow the four framework parameters, at host indices 4 to 12.
    const Expected tone[] = {
        { "tone_low", "Tone Low", -1.0f, 1.0f, 0.0f },
        { "tone_mid", "Tone Mid", -1.0f, 1.0f, 0.0f },
        { "tone_high", "Tone High", -1.0f, 1.0f, 0.0f },
        { "tone_low_freq", "Tone Low Freq", -1.0f, 1.0f, 0.0f },
        { "tone_mid_freq", "Tone Mid Freq", -1.0f, 1.0f, 0.0f },
        { "tone_high_freq", "Tone High Freq", -1.0f, 1.0f, 0.0f },
        { "tone_lpf", "LPF Freq", 0.0f, 1.0f, 1.0f },
        { "tone_hpf", "HPF Freq", 0.0f, 1.0f, 0.0f },
        { "tone_exciter_gain", "Air Amount", 0.0f, 1.0f, 0.0f },
    };

    const auto& parameters = processor.getParameters();
    // 4 framework parameters plus 9 tone parameters.
    ASSERT_EQ (parameters.size(), 13);
    const char* const frameworkIDs[] = { "globalEnable", "input_gain", "output_gain", "mode" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->getParameterID(), frameworkIDs[i]);

    for (int i = 0; i < 9; ++i)
    {
        // ASSERT, so a parameter of another type stops the test before the null is dereferenced.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[4 + i]);
        ASSERT_NE (p, nullptr) << i;
        EXPECT_EQ (p->getParameterID(), tone[i].id);
        EXPECT_EQ (p->getName (100), tone[i].name);
        EXPECT_EQ (p->getLabel(), "%");
        EXPECT_EQ (p->range.start, tone[i].min) << tone[i].id;
        EXPECT_EQ (p->range.end, tone[i].max) << tone[i].id;
        // Skew 1: each knob maps linearly onto its normalised 0 to 1 value.
        EXPECT_EQ (p->range.skew, 1.0f) << tone[i].id;
        EXPECT_EQ (p->get(), tone[i].defaultValue) << tone[i].id;
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    // The members point at the parameters of the same order.
    juce::AudioParameterFloat* const members[] = { processor.toneLow, processor.toneMid, processor.toneHigh,
                                                   processor.toneLowFreq, processor.toneMidFreq, processor.toneHighFreq,
                                                   processor.toneLPF, processor.toneHPF, processor.toneExciterGain };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (members[i], parameters[4 + i]);

    struct Text
    {
        juce::AudioParameterFloat* parameter;
        float value;
        const char* text;
    };
    // Displayed texts round to whole percent: 0.126 gives "+13", while 0.004 and -0.004 both give
    // "0" without a sign. The bipolar knobs show "+" or "-", and the 0 to 1 knobs show no sign.
    const Text texts[] = {
        { processor.toneMid, 0.004f, "0" },
        { processor.toneMid, 0.5f, "+50" },
        { processor.toneMid, -0.5f, "-50" },
        { processor.toneMid, -0.004f, "0" },
        { processor.toneMid, 0.126f, "+13" },
        { processor.toneLow, -1.0f, "-100" },
        { processor.toneLPF, 1.0f, "100" },
        { processor.toneLPF, 0.37f, "37" },
        { processor.toneExciterGain, 0.0f, "0" },
    };
    for (const auto& t : texts)
        EXPECT_EQ (static_cast<juce::RangedAudioParameter*> (t.parameter)->getText (t.parameter->convertTo0to1 (t.value), 100), t.text) << t.value;

    // Typed texts: the leading number over 100.
    const auto plainOfText = [] (juce::RangedAudioParameter* p, const char* text)
    { return p->convertFrom0to1 (p->getValueForText (text)); };
    // A sign or a trailing "%" does not stop the number being read: "-25%" gives -0.25 and "+50"
    // gives 0.5.
    EXPECT_FLOAT_EQ (plainOfText (processor.toneMid, "+50"), 0.5f);
    EXPECT_FLOAT_EQ (plainOfText (processor.toneMid, "-25%"), -0.25f);
    EXPECT_FLOAT_EQ (plainOfText (processor.toneHPF, "37"), 0.37f);

    EXPECT_EQ (processor.modeParameter->choices, juce::StringArray (modeLabels));
    EXPECT_EQ (processor.modeParameter->getIndex(), 0);
    // Five modes whose labels, preset names and indices line up with modeLabels and modeKeys
    // position by position.
    ASSERT_EQ (processor.modes.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (processor.modes[i].label, modeLabels[i]);
        EXPECT_EQ (processor.modes[i].presetName, modeKeys[i]);
        EXPECT_EQ (processor.modes[i].index, i);
    }

    EXPECT_EQ (processor.getName(), "Qelo Tone");
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (ToneProcessor, NodesAreUniquelyNamedAndTagged)
{
    // A map keyed by name: a repeated name would collapse into one entry, so counting visits
    // separately exposes duplicates.
    std::map<juce::String, juce::String> tags;
    int visited = 0;
    processor.graph.visitProcessors ([&] (tqfx::Processor& node)
                                     {
                                         ++visited;
                                         tags[node.getName()] = node.getTag(); });

    // 5 global names and 27 tone names; the size checks together with the membership loop require
    // the node names to be exactly these 32.
    const std::set<juce::String> global { "graph", "inputGain", "inputMeter", "outputGain", "outputMeter" };
    const std::set<juce::String> tone { "tonePreHPF", "tonePreLPF", "toneHPFParamMapper", "toneLPFParamMapper", "toneGraph",
                                        "eqBand[0]", "eqBand[1]", "eqBand[2]", "eqBand[3]", "eqBand[4]", "eqBand[5]",
                                        "eqFFTDisplay", "eqParamMapper[tone_low]", "eqParamMapper[tone_mid]",
                                        "eqParamMapper[tone_high]", "eqFreqParamMapper[tone_low]",
                                        "eqFreqParamMapper[tone_mid]", "eqFreqParamMapper[tone_high]", "exciterGraph",
                                        "exciterGain", "exciterFilterA", "exciterFilterB", "exciterCompressorC",
                                        "exciterCompressorD", "exciterCompressorE", "exciterParamMapper", "toneTrim" };

    // Every name once: as many names as nodes.
    EXPECT_EQ ((size_t) visited, tags.size());
    EXPECT_EQ (tags.size(), global.size() + tone.size());
    for (const auto& [name, tag] : tags)
    {
        if (global.count (name) != 0)
        {
            EXPECT_EQ (tag, "Global") << name;
        }
        else
        {
            EXPECT_TRUE (tone.count (name) != 0 && tag == "Tone") << name << " tagged " << tag;
        }
    }

    // The members point at the nodes of the same name, and the mappers at their knobs.
    EXPECT_EQ (findNode (processor, "eqFreqParamMapper[tone_low]"), processor.eqFreqParamMapper[0]);
    // Each mapper's source is the host knob it reads.
    EXPECT_EQ (processor.eqFreqParamMapper[0]->source, processor.toneLowFreq);
    EXPECT_EQ (processor.eqFreqParamMapper[2]->source, processor.toneHighFreq);
    EXPECT_EQ (processor.eqParamMapper[1]->source, processor.toneMid);
    EXPECT_EQ (processor.exciterParamMapper->source, processor.toneExciterGain);
    EXPECT_EQ (processor.toneHPFParamMapper->source, processor.toneHPF);
    EXPECT_EQ (processor.toneLPFParamMapper->source, processor.toneLPF);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (findNode (processor, "eqBand[" + juce::String (i) + "]"), processor.eqBand[i]);

    // Band 0 chooses between peak and high-pass; the others are peak bands only.
    ASSERT_NE (processor.eqBand[0]->type, nullptr);
    EXPECT_EQ (processor.eqBand[0]->type->choices, juce::StringArray ("Peak", "High Pass Butterworth"));
    for (int i = 1; i < 6; ++i)
    {
        // Bands 1 to 5 have no type or slope parameter but do have a display switch.
        EXPECT_EQ (processor.eqBand[i]->type, nullptr);
        EXPECT_EQ (processor.eqBand[i]->slope, nullptr);
        EXPECT_NE (processor.eqBand[i]->display, nullptr);
    }
    EXPECT_EQ (processor.exciterFilterA->display, nullptr);
    EXPECT_NE (processor.tonePreHPF->display, nullptr);
    // The two pre-filters have delayedBypass set and exciter filter A does not.
    EXPECT_TRUE (processor.tonePreHPF->delayedBypass && processor.tonePreLPF->delayedBypass);
    EXPECT_FALSE (processor.exciterFilterA->delayedBypass);

    // Curve parameter ids made from the target names.
    for (const char* id : { "eqBand[0]/gain/min", "eqBand[0]/gain/floor", "eqBand[0]/q/ceil", "eqBand[1]/q/skew" })
        EXPECT_NE (findNodeParameter (*processor.eqParamMapper[0], id), nullptr) << id;
    // Mapper parameter ids join target node, target parameter and curve setting with "/". The
    // tone_low mapper has no entry for band 2, and the mid frequency mapper has a skew for band
    // 3's cutoff but no floor.
    EXPECT_EQ (findNodeParameter (*processor.eqParamMapper[0], "eqBand[2]/gain/min"), nullptr);
    EXPECT_NE (findNodeParameter (*processor.eqFreqParamMapper[1], "eqBand[3]/cutoff/skew"), nullptr);
    EXPECT_EQ (findNodeParameter (*processor.eqFreqParamMapper[1], "eqBand[3]/cutoff/floor"), nullptr);
    EXPECT_NE (findNodeParameter (*processor.exciterParamMapper, "exciterGain/gain/max"), nullptr);

    // The trim is never set by a document: 0 dB.
    EXPECT_EQ (processor.toneTrim->gain->get(), 1.0f);
}

//==============================================================================
TEST (ToneResources, SevenPresetDocumentsInTheTableInTheFrameworksTextForm)
{
    // 151 embedded resources: the five mode documents and the on-load document come first, and
    // global.xml comes last at index 150.
    ASSERT_EQ (BinaryData::namedResourceListSize, 151);
    const char* const first[] = { "Clear.xml", "Modern.xml", "NYC.xml", "Shaper.xml", "Vintage.xml", "QeloTone_Tone_onLoad.xml" };
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ (BinaryData::sourceFilenames[i], first[i]);
    EXPECT_STREQ (BinaryData::sourceFilenames[150], "global.xml");

    int xmlFiles = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::sourceFilenames[i]);
        // Non-XML resources are skipped; only documents are checked for their form.
        if (! fileName.endsWithIgnoreCase (".xml"))
            continue;
        ++xmlFiles;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr) << fileName;
        // The raw bytes, so the comparison below is byte for byte rather than by parsed content.
        const std::string bytes (data, (size_t) size);

        // Written exactly as the framework writes XML: header, empty line, two-space indents, CRLF.
        auto document = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (document, nullptr) << fileName;
        EXPECT_EQ (document->getTagName(), "BackgroundPreset");
        // Serialising the parsed document with JUCE's default XML writer must reproduce the
        // resource exactly, so a file with other spacing or line ends fails.
        EXPECT_EQ (bytes, document->toString().toStdString()) << fileName;
        // The first newline must directly follow the first carriage return, so the first line
        // break is CRLF.
        EXPECT_EQ (bytes.find ('\n'), bytes.find ("\r\n") + 1) << fileName;
    }
    // Seven documents: five modes, the on-load document and global.
    EXPECT_EQ (xmlFiles, 7);

    // The silent exciter gain is written as a character reference of the infinity sign.
    int size = 0;
    // Named resources use the file name with the dot replaced by an underscore.
    const auto* onLoadData = BinaryData::getNamedResource ("QeloTone_Tone_onLoad_xml", size);
    const std::string onLoad (onLoadData, (size_t) size);
    EXPECT_NE (onLoad.find ("value=\"-&#8734;\""), std::string::npos);
}

TEST_F (ToneProcessor, LoadsTheSevenDocumentsAndAppliesTheOnLoadOnes)
{
    std::set<juce::String> keys;
    // Presets are keyed by file name without the .xml extension.
    for (const auto& entry : processor.backgroundPresets)
        keys.insert (entry.first);
    EXPECT_EQ (keys, (std::set<juce::String> { "Clear", "Modern", "NYC", "Shaper", "Vintage", "QeloTone_Tone_onLoad", "global" }));

    // Every value of the two on-load documents reads back from its node. The "global" document's
    // entries keep their save flags; the mode document applied last does not name the on-load
    // document's nodes, so their flags are cleared again.
    for (const char* key : { "global", "QeloTone_Tone_onLoad" })
    {
        auto document = embeddedDocument (key);
        ASSERT_NE (document, nullptr) << key;
        for (auto* element : document->getChildIterator())
        {
            const auto nodeName = element->getStringAttribute ("name");
            auto* node = findNode (processor, nodeName);
            ASSERT_NE (node, nullptr) << nodeName;
            // Every parameter of a named node is visited, including those the element does not
            // list, so stray save flags show too.
            for (auto* p : node->getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                auto* entry = element->getChildByAttribute ("id", ranged->getParameterID());
                const bool saved = node->getParameterSaveFlag (p).getValue();
                // A save flag is set exactly for entries of the global document; on-load entries
                // read back but end up unflagged.
                EXPECT_EQ (saved, entry != nullptr && juce::String (key) == "global") << nodeName << " " << ranged->getParameterID();
                if (entry != nullptr)
                {
                    // Values compare as the parameter's own text, the form in which the documents
                    // store them.
                    EXPECT_EQ (ranged->getCurrentValueAsText(), entry->getStringAttribute ("value")) << nodeName << " " << ranged->getParameterID();
                }
            }
        }
    }

    // Spot checks in the nodes' own units.
    EXPECT_EQ (processor.tonePreHPF->slope->get(), 18.0f);
    EXPECT_NEAR (processor.exciterFilterB->cutoff->get(), 9000.0f, 1.0f);
    EXPECT_NEAR (processor.exciterCompressorC->threshold->get(), -30.8f, 1.0e-3f);
    EXPECT_NEAR (processor.exciterCompressorE->gain->get(), 16.1f, 1.0e-3f);
    EXPECT_EQ (processor.eqFFTDisplay->windowingMethod->getCurrentChoiceName(), "Kaiser");
    // The meter's minimum is held as a linear gain, -96 dB here.
    EXPECT_NEAR (decibels (processor.outputMeterNode->min->get()), -96.0, 1.0e-3);
    EXPECT_EQ (processor.inputMeterNode->calcMode->getCurrentChoiceName(), "Peak");

    // Nodes of the "Global" tag that no document names keep no save flags.
    for (tqfx::Processor* node : { static_cast<tqfx::Processor*> (&processor.graph), static_cast<tqfx::Processor*> (processor.inputGainNode) })
        for (int i = 0; i < node->getParameters().size(); ++i)
            EXPECT_FALSE ((bool) node->getParameterSaveFlag (i).getValue()) << node->getName();
}

//==============================================================================
TEST_F (ToneProcessor, FilterSwitchesFollowTheKnobsWithStrictComparisons)
{
    // Knob pairs written high-pass first; the last case returns both knobs to their defaults.
    struct Case
    {
        float hpf, lpf;
        bool highPassActive, lowPassActive;
    };
    // The high-pass is bypassed only below a knob value of 0.01 and the low-pass only above 0.99;
    // each display switch is the opposite of its bypass.
    const Case cases[] = {
        { 0.0f, 1.0f, false, false }, // the defaults: both filters bypassed and hidden
        { 0.0099f, 1.0f, false, false },
        { 0.01f, 1.0f, true, false }, // exactly 0.01 keeps the high-pass on
        { 0.01f, 0.99f, true, true }, // exactly 0.99 keeps the low-pass on
        { 0.0f, 0.9901f, false, false },
        { 0.3f, 0.7f, true, true },
        { 0.0f, 1.0f, false, false },
    };

    for (const auto& c : cases)
    {
        setPlain (*processor.toneHPF, c.hpf);
        setPlain (*processor.toneLPF, c.lpf);
        // These pairs are far enough apart that the half-octave rule leaves them as written, which
        // the ASSERTs confirm before the switches are checked.
        ASSERT_EQ (processor.toneHPF->get(), c.hpf);
        ASSERT_EQ (processor.toneLPF->get(), c.lpf);

        EXPECT_EQ (processor.tonePreHPF->bypass->get(), ! c.highPassActive) << c.hpf;
        EXPECT_EQ (processor.tonePreHPF->display->get(), c.highPassActive) << c.hpf;
        EXPECT_EQ (processor.tonePreLPF->bypass->get(), ! c.lowPassActive) << c.lpf;
        EXPECT_EQ (processor.tonePreLPF->display->get(), c.lowPassActive) << c.lpf;
    }

    // A mode change re-derives the switches (the low-pass element of the on-load document says
    // "Off" for its display; the rule puts it back).
    setPlain (*processor.toneLPF, 0.5f);
    setPlain (*processor.toneHPF, 0.1f);
    // Written through the base class's setValue, which tells no listener, so only the mode change
    // can put the switches right again.
    static_cast<juce::AudioProcessorParameter*> (processor.tonePreLPF->display)->setValue (0.0f);
    static_cast<juce::AudioProcessorParameter*> (processor.tonePreHPF->bypass)->setValue (1.0f);
    // Mode 3 re-derives both switches: lpf 0.5 shows the low-pass, and hpf 0.1 takes the high-pass
    // out of bypass.
    setMode (processor, 3);
    EXPECT_TRUE (processor.tonePreLPF->display->get());
    EXPECT_FALSE (processor.tonePreHPF->bypass->get());
}

TEST_F (ToneProcessor, FiltersAreKeptHalfAnOctaveApart)
{
    struct Case
    {
        const char* what;
        float hpfBefore, lpfBefore; // set first (the low-pass first)
        bool moveHighPass;          // then this knob moves ...
        float to;                   // ... to this value
        float hpfAfter, lpfAfter;   // expected knob values; NaN: pushed to exactly 0.5 octave
        double minimumOctaves;      // lower bound of the distance afterwards
    };
    // NaN marks the knob the rule is expected to push; that knob's value is checked only through
    // the half-octave distance.
    const float pushed = std::numeric_limits<float>::quiet_NaN();
    // Cutoffs at knob 0.6 and 0.3 are about 1262 Hz and 159 Hz. The cases place the moving knob
    // 0.485 octave away, which triggers a push, or 0.495 octave away, which does not.
    const double lpfAt06 = 20.0 * std::pow (1000.0, 0.6);
    const double hpfAt03 = 20.0 * std::pow (1000.0, 0.3);
    const Case cases[] = {
        { "high-pass raised within 0.49 octave", 0.0f, 0.6f, true, knobForHz (lpfAt06 / std::pow (2.0, 0.485)), knobForHz (lpfAt06 / std::pow (2.0, 0.485)), pushed, 0.4999 },
        { "high-pass raised to 0.495 octave", 0.0f, 0.6f, true, knobForHz (lpfAt06 / std::pow (2.0, 0.495)), knobForHz (lpfAt06 / std::pow (2.0, 0.495)), 0.6f, 0.49 },
        { "high-pass raised above the low-pass", 0.0f, 0.6f, true, 0.8f, 0.8f, pushed, 0.4999 },
        { "low-pass lowered within 0.49 octave", 0.3f, 1.0f, false, knobForHz (hpfAt03 * std::pow (2.0, 0.485)), pushed, knobForHz (hpfAt03 * std::pow (2.0, 0.485)), 0.4999 },
        { "low-pass lowered to 0.495 octave", 0.3f, 1.0f, false, knobForHz (hpfAt03 * std::pow (2.0, 0.495)), 0.3f, knobForHz (hpfAt03 * std::pow (2.0, 0.495)), 0.49 },
        { "low-pass lowered below the high-pass", 0.3f, 1.0f, false, 0.1f, pushed, 0.1f, 0.4999 },
        // The other knob already sits at the end of its range: nothing moves.
        { "high-pass raised near 20 kHz", 0.0f, 1.0f, true, 0.995f, 0.995f, 1.0f, -1.0 },
        { "low-pass lowered near 20 Hz", 0.0f, 1.0f, false, 0.005f, 0.0f, 0.005f, -1.0 },
    };

    for (const auto& c : cases)
    {
        // A new processor per case, since the rule's outcome depends on the knob values already in
        // place.
        qelo::test::ExposedToneProcessor p;
        p.initialise();
        // Low-pass first: with the high-pass still at its default 0, this write cannot trigger the
        // rule.
        setPlain (*p.toneLPF, c.lpfBefore);
        setPlain (*p.toneHPF, c.hpfBefore);
        ASSERT_EQ (p.toneLPF->get(), c.lpfBefore) << c.what;
        ASSERT_EQ (p.toneHPF->get(), c.hpfBefore) << c.what;

        setPlain (c.moveHighPass ? *p.toneHPF : *p.toneLPF, c.to);

        const double distance = octavesBetweenFilters (p);
        // A pushed knob leaves the pair exactly half an octave apart; otherwise the distance only
        // has a lower bound, -1 where the rule could not act.
        if (std::isnan (c.hpfAfter) || std::isnan (c.lpfAfter))
        {
            EXPECT_NEAR (distance, 0.5, 1.0e-4) << c.what;
        }
        else
        {
            EXPECT_GE (distance, c.minimumOctaves) << c.what;
        }

        if (! std::isnan (c.hpfAfter))
        {
            EXPECT_FLOAT_EQ (p.toneHPF->get(), c.hpfAfter) << c.what;
        }
        if (! std::isnan (c.lpfAfter))
        {
            EXPECT_FLOAT_EQ (p.toneLPF->get(), c.lpfAfter) << c.what;
        }
    }
}

TEST_F (ToneProcessor, APushToTheEndOfTheRangePushesTheMovedKnobBack)
{
    // Low-pass at 0.95; the high-pass jumps to 0.99: the low-pass goes to its end (20 kHz), which
    // is still too close, so the high-pass comes back to half an octave below 20 kHz.
    setPlain (*processor.toneLPF, 0.95f);
    // 0.95 and 0.99 are about 14158 and 18713 Hz. The low-pass goes to 20 kHz, still only about
    // 0.1 octave above, so the high-pass returns to 20000/√2 ≈ 14142 Hz, knob ≈ 0.9498.
    setPlain (*processor.toneHPF, 0.99f);
    EXPECT_EQ (processor.toneLPF->get(), 1.0f);
    EXPECT_NEAR (processor.toneHPF->get(), knobForHz (20000.0 / std::sqrt (2.0)), 1.0e-4f);
    EXPECT_NEAR (octavesBetweenFilters (processor), 0.5, 1.0e-4);
    // At 1.0 the low-pass is above 0.99 and so bypassed; the high-pass stays active.
    EXPECT_TRUE (processor.tonePreLPF->bypass->get());
    EXPECT_FALSE (processor.tonePreHPF->bypass->get());

    // And the mirror case at the bottom.
    qelo::test::ExposedToneProcessor p;
    p.initialise();
    setPlain (*p.toneHPF, 0.05f);
    // HPF at 0.05 (about 28 Hz), LPF moved to 0.01 (about 21 Hz): the high-pass drops to 0 (20
    // Hz), still too close, so the low-pass returns to 20√2 ≈ 28.3 Hz, knob ≈ 0.050.
    setPlain (*p.toneLPF, 0.01f);
    EXPECT_EQ (p.toneHPF->get(), 0.0f);
    EXPECT_NEAR (p.toneLPF->get(), knobForHz (20.0 * std::sqrt (2.0)), 1.0e-4f);
    EXPECT_NEAR (octavesBetweenFilters (p), 0.5, 1.0e-4);
    // High-pass knob 0 is below 0.01, so it is bypassed.
    EXPECT_TRUE (p.tonePreHPF->bypass->get());
}

TEST (ToneState, RestoringAStateBringsBackTheFilterKnobsWhateverTheyWereBefore)
{
    // Stored pairs as the rule leaves them: apart, or closer with the other knob at its end.
    struct Stored
    {
        const char* what;
        float lpf, hpf; // set in this order
    };
    // The first two pairs are closer than half an octave, and stay so only because the other knob
    // is already at its end when the second is written.
    const Stored stored[] = {
        { "high-pass raised against the low-pass at 20 kHz", 1.0f, 0.99f },
        { "low-pass lowered against the high-pass at 20 Hz", 0.01f, 0.0f },
        { "both in, apart", 0.8f, 0.3f },
    };
    // Knobs of the instance before the restore: (lpf, hpf).
    const std::pair<float, float> before[] = { { 1.0f, 0.0f }, { 0.3f, 0.0f }, { 1.0f, 0.7f }, { 0.5f, 0.1f } };

    // Starting knobs such as hpf 0.7 would make writing a stored low-pass of 0.01 trigger the rule
    // if the state were applied knob by knob; the restore must still give back the stored pair
    // exactly.
    for (const auto& s : stored)
    {
        QeloToneAudioProcessor source;
        source.initialise();
        setPlain (*source.toneLPF, s.lpf);
        if (source.toneHPF->get() != s.hpf) // a write of the same value would still run the rule
            setPlain (*source.toneHPF, s.hpf);
        ASSERT_EQ (source.toneLPF->get(), s.lpf) << s.what;
        ASSERT_EQ (source.toneHPF->get(), s.hpf) << s.what;
        juce::MemoryBlock chunk;
        // The state chunk holds the source's knobs as the rule left them.
        source.getStateInformation (chunk);

        for (const auto& [lpf, hpf] : before)
        {
            QeloToneAudioProcessor restored;
            restored.initialise();
            setPlain (*restored.toneLPF, lpf);
            setPlain (*restored.toneHPF, hpf);
            restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

            const auto where = juce::String (s.what) + ", before " + juce::String (lpf) + "/" + juce::String (hpf);
            EXPECT_EQ (restored.toneLPF->get(), s.lpf) << where;
            EXPECT_EQ (restored.toneHPF->get(), s.hpf) << where;
            // The switches must match the source too, not just the knob values.
            EXPECT_EQ (restored.tonePreHPF->bypass->get(), source.tonePreHPF->bypass->get()) << where;
            EXPECT_EQ (restored.tonePreLPF->bypass->get(), source.tonePreLPF->bypass->get()) << where;
            EXPECT_EQ (restored.tonePreLPF->display->get(), source.tonePreLPF->display->get()) << where;
        }
    }
}

TEST (ToneState, AStoredPairTheRuleCouldNotHaveLeftIsPutRightOnceTheStateIsIn)
{
    // A hand-made or damaged state (a session chunk or a preset file: both replace the state
    // whole) with the filters too close while both could move: the rule runs once for the state
    // as a whole, as if the high-pass had just moved.
    struct Case
    {
        const char* what;
        float lpf, hpf;
        float expectedLpf; // NaN: half an octave above the high-pass
        bool highPassKept;
    };
    const auto above = std::numeric_limits<float>::quiet_NaN();
    // Crossed: lpf 0.3 under hpf 0.6, so the low-pass is pushed half an octave above and the
    // high-pass kept. Close: 0.98 and 0.97 near 20 kHz, so the low-pass goes to 1.0 and the
    // high-pass is pulled back.
    const Case cases[] = {
        { "crossed", 0.3f, 0.6f, above, true },
        { "close below 20 kHz", 0.98f, 0.97f, 1.0f, false }, // the low-pass goes to its end, the high-pass comes back
    };

    for (const auto& c : cases)
    {
        QeloToneAudioProcessor processor;
        processor.initialise();
        auto state = processor.copyStateAsXml();
        ASSERT_NE (state, nullptr);
        // Edited in the XML, not through the parameters, so the rule has not yet seen this pair.
        state->getChildByAttribute ("id", "tone_lpf")->setAttribute ("value", c.lpf);
        state->getChildByAttribute ("id", "tone_hpf")->setAttribute ("value", c.hpf);

        processor.replaceStateFromXml (*state);

        EXPECT_NEAR (octavesBetweenFilters (processor), 0.5, 1.0e-4) << c.what;
        if (std::isnan (c.expectedLpf))
            EXPECT_GT (processor.toneLPF->get(), c.hpf) << c.what;
        else
            EXPECT_EQ (processor.toneLPF->get(), c.expectedLpf) << c.what;
        EXPECT_EQ (processor.toneHPF->get() == c.hpf, c.highPassKept) << c.what;
        // The low-pass bypass follows its final knob, above 0.99 meaning bypassed.
        EXPECT_EQ (processor.tonePreLPF->bypass->get(), processor.toneLPF->get() > 0.99f) << c.what;
    }
}

//==============================================================================
TEST_F (ToneProcessor, ModeDocumentsApplyAndKnobsKeepTheirValues)
{
    setPlain (*processor.toneLow, 0.5f);
    setPlain (*processor.toneMid, -1.0f);
    setPlain (*processor.toneHigh, 0.3f);
    setPlain (*processor.toneLowFreq, -0.4f);
    setPlain (*processor.toneMidFreq, 1.0f);
    setPlain (*processor.toneHighFreq, 0.25f);
    setPlain (*processor.toneHPF, 0.2f);
    // Knob values per band pair: bands 0 and 1 take the low knobs, 2 and 3 the mid, 4 and 5 the
    // high, hence the index band / 2 below.
    const float gainKnobs[] = { 0.5f, -1.0f, 0.3f };
    const float frequencyKnobs[] = { -0.4f, 1.0f, 0.25f };

    // Every mode in turn, then mode 2 again after mode 0, so re-entering a mode is checked too.
    for (int mode : { 1, 2, 3, 4, 0, 2 })
    {
        setMode (processor, mode);
        auto document = embeddedDocument (modeKeys[mode]);
        ASSERT_NE (document, nullptr);

        // Switching mode keeps the knob values.
        EXPECT_EQ (processor.toneLow->get(), 0.5f);
        EXPECT_EQ (processor.toneMid->get(), -1.0f);
        EXPECT_EQ (processor.toneMidFreq->get(), 1.0f);
        EXPECT_EQ (processor.toneHPF->get(), 0.2f);

        // Band switches, band 0's type and slope, and every mapper range as the document says.
        for (auto* element : document->getChildIterator())
        {
            const auto nodeName = element->getStringAttribute ("name");
            auto* node = findNode (processor, nodeName);
            ASSERT_NE (node, nullptr) << nodeName;
            for (auto* entry : element->getChildIterator())
            {
                const auto id = entry->getStringAttribute ("id");
                if (id == "cutoff")
                    continue; // a band's own cutoff is overwritten by its frequency mapper
                auto* parameter = findNodeParameter (*node, id);
                ASSERT_NE (parameter, nullptr) << nodeName << " " << id;
                EXPECT_EQ (parameter->getCurrentValueAsText(), entry->getStringAttribute ("value")) << modeKeys[mode] << " " << nodeName << " " << id;
            }
        }

        // Each band where its knobs put it under this mode's ranges.
        for (int band = 0; band < 6; ++band)
        {
            // The gain, Q and cutoff the test support computes for this band from the document's
            // ranges and the knobs.
            const auto expected = expectedBand (*document, band, gainKnobs[band / 2], frequencyKnobs[band / 2]);
            auto* filter = processor.eqBand[band];
            const auto where = juce::String (modeKeys[mode]) + " band " + juce::String (band);
            EXPECT_NEAR (filter->gain->get(), expected.gainDb, 0.01) << where;
            // Q and cutoff compare as ratios, so the tolerance is 0.1% at any size.
            EXPECT_NEAR (filter->q->get() / expected.q, 1.0, 1.0e-3) << where;
            EXPECT_NEAR (filter->cutoff->get() / expected.cutoffHz, 1.0, 1.0e-3) << where;
        }

        // Only mode 0 turns band 0 into the Butterworth high-pass.
        EXPECT_EQ (processor.eqBand[0]->type->getCurrentChoiceName(), mode == 0 ? "High Pass Butterworth" : "Peak");
    }
}

TEST_F (ToneProcessor, KnobsAtTheirDefaultsLeaveTheSymmetricBandsFlat)
{
    for (int mode = 0; mode < 5; ++mode)
    {
        // The knobs stay at their defaults, 0 for the bipolar ones.
        setMode (processor, mode);
        // Every min/max pair is symmetric about 0 dB, so every band sits at 0 dB.
        for (int band = 0; band < 6; ++band)
            EXPECT_NEAR (processor.eqBand[band]->gain->get(), 0.0f, 0.011f) << modeKeys[mode] << " band " << band;
    }

    // "Modern" band 2 (+4.5 / -4.5 dB, ceiling 0 dB) only cuts: turning the knob down is held at 0 dB.
    setMode (processor, 0);
    // Knob -1 would give +4.5 dB under this band's pair, which the 0 dB ceiling holds at 0; knob
    // +1 gives -4.5 dB.
    setPlain (*processor.toneMid, -1.0f);
    EXPECT_NEAR (processor.eqBand[2]->gain->get(), 0.0f, 0.011f);
    setPlain (*processor.toneMid, 1.0f);
    EXPECT_NEAR (processor.eqBand[2]->gain->get(), -4.5f, 0.011f);
}

TEST_F (ToneProcessor, AirAmountScalesTheExciterInputAlongItsCurve)
{
    // Air Amount 0 gives linear gain 0, that is silence.
    EXPECT_EQ (processor.exciterGain->gain->get(), 0.0f);

    setPlain (*processor.toneExciterGain, 1.0f);
    EXPECT_NEAR (decibels (processor.exciterGain->gain->get()), -18.0, 0.01);

    // Half way: the source bent by the global skew 0.686, the target by its skew 3.986, between
    // the normalised values of silence and -18 dB.
    setPlain (*processor.toneExciterGain, 0.5f);
    const auto& range = processor.exciterGain->gain->getNormalisableRange();
    const double lo = range.convertTo0to1 (0.0f);
    const double hi = range.convertTo0to1 (std::pow (10.0f, -18.0f / 20.0f));
    const double t = std::pow (0.5, 1.0 / 0.686);
    const double expected = range.convertFrom0to1 ((float) (lo + (hi - lo) * std::pow (t, 1.0 / 3.986)));
    EXPECT_NEAR (processor.exciterGain->gain->get() / expected, 1.0, 2.0e-3);
    // Half way stays below the -18 dB reached at full.
    EXPECT_LT (processor.exciterGain->gain->get(), std::pow (10.0f, -18.0f / 20.0f));

    setPlain (*processor.toneExciterGain, 0.0f);
    EXPECT_EQ (processor.exciterGain->gain->get(), 0.0f);
}

TEST_F (ToneProcessor, ChangeNoticesForTheEqualiserCurve)
{
    NoticeCounter counter;
    processor.eqChangeBroadcaster.addChangeListener (&counter);
    // Delivers notices left over from initialise, then starts the count from zero.
    pumpMessages (50);
    counter.count = 0;

    // Notices are coalesced until delivered; a knob change may arrive as the processor's own
    // notice and, after it, the one its bands pass on.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        int minimum, maximum;
    };
    // The ranges allow for coalescing: a mode change gives one notice, a gain knob one or two, and
    // Air Amount or input gain none.
    const Case cases[] = {
        { "mode", [&]
          { setMode (processor, 2); },
          1, 1 },
        { "another mode", [&]
          { setMode (processor, 4); },
          1, 1 },
        { "tone_low", [&]
          { setPlain (*processor.toneLow, 0.3f); },
          1, 2 },
        { "tone_high", [&]
          { setPlain (*processor.toneHigh, -0.3f); },
          1, 2 },
        { "tone_mid_freq (through its bands)", [&]
          { setPlain (*processor.toneMidFreq, 0.5f); },
          1, 1 },
        { "tone_hpf (through its filter)", [&]
          { setPlain (*processor.toneHPF, 0.2f); },
          1, 1 },
        { "Air Amount", [&]
          { setPlain (*processor.toneExciterGain, 0.7f); },
          0, 0 },
        { "input_gain", [&]
          { setPlain (*processor.inputGainParameter, 2.0f); },
          0, 0 },
    };

    for (const auto& c : cases)
    {
        c.change();
        // Delivers the change's notices before counting.
        pumpMessages (60);
        EXPECT_GE (counter.count, c.minimum) << c.what;
        EXPECT_LE (counter.count, c.maximum) << c.what;
        counter.count = 0;
    }

    // Removed before the counter, a local, is destroyed while the processor lives on.
    processor.eqChangeBroadcaster.removeChangeListener (&counter);
}

TEST_F (ToneProcessor, FrameworkRulesStillApply)
{
    // globalEnable 0 bypasses the whole graph; 1 restores it.
    processor.globalEnable->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (processor.graph.bypass->get());
    processor.globalEnable->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (processor.graph.bypass->get());

    setPlain (*processor.inputGainParameter, 2.0f);
    setPlain (*processor.outputGainParameter, 0.5f);
    // The gain nodes take the host gains as linear values.
    EXPECT_NEAR (processor.inputGainNode->gain->get(), 2.0f, 1.0e-5f);
    EXPECT_NEAR (processor.outputGainNode->gain->get(), 0.5f, 1.0e-5f);

    // A mode index beyond the list changes nothing.
    setMode (processor, 1);
    const auto before = processor.eqBand[1]->q->get();
    // 7 is past the five modes.
    processor.setMode (7);
    EXPECT_EQ (processor.eqBand[1]->q->get(), before);
}

TEST_F (ToneProcessor, AHostResetWithNoBlockAfterItClearsTheAnalyserAtOnce)
{
    // JUCE's VST3 wrapper resets when processing stops; no block may follow.
    auto& analyser = *processor.eqFFTDisplay;
    // The analyser gets a 20 Hz to 20 kHz log range over a 400 by 200 area before noise is played.
    analyser.setDisplayArea (tqfx::makeLogRange (20.0f, 20000.0f), { 0.0f, 0.0f, 400.0f, 200.0f });
    qelo::test::prepareAndPlayNoise (processor, 40);

    const auto sumOfLevels = [&]
    {
        float sum = 0.0f;
        for (const auto& band : analyser.getBands())
            sum += band.level;
        return sum;
    };
    // The noise must first lift the levels, or a zero after the reset would prove nothing.
    ASSERT_GT (sumOfLevels(), 0.1f);

    // No block follows the reset, so the levels must already be zero.
    processor.reset();
    EXPECT_EQ (sumOfLevels(), 0.0f);
}

//==============================================================================
namespace
{
/** Every node parameter value and save flag, and every host parameter value, by name. */
std::map<juce::String, std::pair<float, bool>> snapshot (QeloToneAudioProcessor& p)
{
    // Keys are the node name and parameter id joined by "/", or "host/" plus the id for host
    // parameters, whose save flag is recorded as false; values are normalised.
    std::map<juce::String, std::pair<float, bool>> values;
    p.graph.visitProcessors ([&] (tqfx::Processor& node)
                             {
                                 for (auto* parameter : node.getParameters())
                                 {
                                     auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                                     values[node.getName() + "/" + ranged->getParameterID()] = { parameter->getValue(),
                                                                                                 (bool) node.getParameterSaveFlag (parameter).getValue() };
                                 } });
    for (auto* parameter : p.getParameters())
        values["host/" + dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID()] = { parameter->getValue(), false };
    return values;
}
} // namespace

TEST (ToneBuild, StateAfterBuildEqualsAFreshLoadFollowedByChoosingTheMode)
{
    // A processor whose knobs and mode hold values before the graph is built.
    struct Restored : QeloToneAudioProcessor
    {
        // Runs while the processor is being initialised, before the graph exists, so these values
        // are in place when the graph is built.
        void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
        {
            QeloToneAudioProcessor::createParameters (layout);
            // Values only, without telling anyone, as a host's state would hold them.
            const auto hold = [] (juce::RangedAudioParameter* p, float plain)
            { static_cast<juce::AudioProcessorParameter*> (p)->setValue (p->convertTo0to1 (plain)); };
            // Mode 3, as in the fresh instance below.
            hold (modeParameter, 3.0f);
            hold (toneLow, 0.4f);
            hold (toneHighFreq, -0.6f);
            hold (toneHPF, 0.3f);
            hold (toneLPF, 0.8f);
            hold (toneExciterGain, 0.6f);
        }
    } built;
    // initialise must build the graph from these held values as if they had just been loaded.
    built.initialise();

    // The reference: a default initialise, the same knobs written one by one, then mode 3 chosen
    // last.
    QeloToneAudioProcessor fresh;
    fresh.initialise();
    setPlain (*fresh.toneLow, 0.4f);
    setPlain (*fresh.toneHighFreq, -0.6f);
    // High-pass 0.3 (about 159 Hz) before low-pass 0.8 (about 5 kHz): far enough apart that this
    // order triggers no push.
    setPlain (*fresh.toneHPF, 0.3f);
    setPlain (*fresh.toneLPF, 0.8f);
    setPlain (*fresh.toneExciterGain, 0.6f);
    setMode (fresh, 3);

    const auto a = snapshot (built);
    const auto b = snapshot (fresh);
    // Same keys on both sides, then every value within 1e-6 and every save flag equal; each
    // difference is reported by name.
    ASSERT_EQ (a.size(), b.size());
    int differences = 0;
    for (const auto& [name, value] : a)
    {
        const auto other = b.find (name);
        ASSERT_NE (other, b.end()) << name;
        if (std::abs (value.first - other->second.first) > 1.0e-6f || value.second != other->second.second)
        {
            ADD_FAILURE() << name << ": built " << value.first << "/" << value.second << ", fresh " << other->second.first << "/" << other->second.second;
            ++differences;
        }
    }
    EXPECT_EQ (differences, 0);

    // And the built one really is in "NYC" with its switches derived.
    EXPECT_EQ (built.eqBand[5]->bypass->get(), true);
    // hpf 0.3 and lpf 0.8 lie inside 0.01 to 0.99, so both filters are active and the low-pass is
    // shown.
    EXPECT_FALSE (built.tonePreHPF->bypass->get());
    EXPECT_FALSE (built.tonePreLPF->bypass->get());
    EXPECT_TRUE (built.tonePreLPF->display->get());
}
