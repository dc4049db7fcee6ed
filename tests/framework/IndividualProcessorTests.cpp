/*
 * Builds an `IndividualAudioProcessor` with three modes and one extra parameter node, "module",
 * tagged "Module", then checks its behaviour. The checks cover the host parameter order and
 * display, that the trim parameters reach their gain nodes, and that mode changes apply their
 * background presets. Each test gets a freshly initialised processor from `SetUp`. The mode tests
 * also pin down allocation-free changes and that save flags set off the message thread only arrive
 * once messages are pumped.
 */
#include "TestHelpers.h"
#include "TestNodes.h"

#include <processor/IndividualAudioProcessor.h>
#include <tqfx/Gain.h>
#include <tqfx/VolumeMeter.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Three modes: two apply test presets to the node "module", the third applies nothing.
class ModeProduct : public IndividualAudioProcessor
{
public:
    const juce::String getName() const override { return "Mode Product"; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Each mode pairs a choice name with a background-preset key. "PLAIN" has an empty key, which
    // the tests show applies nothing.
    juce::Array<ModeInfo> getModes() override
    {
        juce::Array<ModeInfo> modeList;
        modeList.add ({ "FIRST", "ModeA", 0 });
        modeList.add ({ "SECOND", "ModeB", 1 });
        modeList.add ({ "PLAIN", "", 2 });
        return modeList;
    }

    // The base graph comes first, then "module" is added, so it is the last child node.
    void buildGraph() override
    {
        IndividualAudioProcessor::buildGraph();
        module = new qelo::test::ParameterNode();
        graph.addProcessor (module);
        module->setName ("module");
        module->setTag ("Module");
    }

    // The calls are counted so a test can tell that re-selecting the current mode still goes
    // through `setMode`.
    void setMode (int modeIndex) override
    {
        ++setModeCalls;
        IndividualAudioProcessor::setMode (modeIndex);
    }

    qelo::test::ParameterNode* module = nullptr;
    int setModeCalls = 0;
};

class IndividualProcessor : public testing::Test
{
protected:
    void SetUp() override { processor.initialise(); }
    ModeProduct processor;
};
} // namespace

TEST_F (IndividualProcessor, ParametersAndNodes)
{
    const char* ids[] = { "globalEnable", "input_gain", "output_gain", "mode" };
    ASSERT_EQ (processor.getParameters().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i])->getParameterID(), ids[i]);

    EXPECT_EQ (processor.modeParameter->choices, juce::StringArray ({ "FIRST", "SECOND", "PLAIN" }));
    EXPECT_EQ (processor.modeParameter->getIndex(), 0);

    auto& input = *processor.inputGainParameter;
    EXPECT_EQ (input.getLabel(), "dB");
    EXPECT_EQ (input.getCurrentValueAsText(), "0.0");
    // The top of the normalised range reads "+12", and 0 reads minus infinity.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (input).getText (1.0f, 0), "+12");
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (input).getText (0.0f, 0), juce::String::fromUTF8 ("-\xe2\x88\x9e"));

    juce::StringArray names;
    for (auto* node : processor.graph.getChildProcessors())
        names.add (node->getName());
    EXPECT_EQ (names, juce::StringArray ({ "inputGain", "inputMeter", "outputGain", "outputMeter", "module" }));
    // 15.8489 is 10^(24/20), so the input gain node reaches about +24 dB.
    EXPECT_NEAR (processor.inputGainNode->gain->range.end, 15.8489f, 1.0e-3f);
}

TEST_F (IndividualProcessor, TrimsReachTheirGainNodes)
{
    auto& input = *processor.inputGainParameter;
    // Setting 2.0 reaches the node's gain as 2.0. Setting the output trim afterwards leaves the
    // input node alone.
    input.setValueNotifyingHost (input.convertTo0to1 (2.0f));
    EXPECT_NEAR (processor.inputGainNode->gain->get(), 2.0f, 1.0e-5f);

    auto& output = *processor.outputGainParameter;
    output.setValueNotifyingHost (output.convertTo0to1 (0.5f));
    EXPECT_NEAR (processor.outputGainNode->gain->get(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (processor.inputGainNode->gain->get(), 2.0f, 1.0e-5f);
}

TEST_F (IndividualProcessor, ModeChangesApplyTheirPresets)
{
    auto& mode = *processor.modeParameter;
    auto select = [&] (int index)
    { mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index)); };

    // Index 1 is "SECOND", whose preset sets amount to 3.
    select (1);
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 3.0f);

    *processor.module->amount = 7.0f;
    const int calls = processor.setModeCalls;
    // `amount` was changed to 7 first, so a return to 3 shows the preset was applied again.
    processor.setMode (1); // the same mode again applies it again
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 3.0f);
    EXPECT_EQ (processor.setModeCalls, calls + 1);

    select (0);
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 1.0f);

    select (2); // a mode without preset changes nothing
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 1.0f);

    // Indices 3 and -1 are outside the three modes and change nothing.
    processor.setMode (3);
    processor.setMode (-1);
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 1.0f);

    // A filter limits what the mode presets reach.
    processor.modeParameterFilter = [] (juce::AudioProcessorParameter*)
    { return false; };
    // With a filter that rejects every parameter, "SECOND" leaves amount at 1.
    select (1);
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 1.0f);
}

TEST_F (IndividualProcessor, ModeChangesAllocateNothing)
{
    // Hosts automate "mode" on the audio thread: the documents were worked out at initialise.
    auto& mode = *processor.modeParameter;
    // The first change happens before counting starts.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));

    qelo::test::AllocationCounter allocations;
    // The indices run 1, 2, 0, 1, 2 for i = 1 to 5. The last one with a preset is i = 4, which is
    // "SECOND".
    for (int i = 0; i < 6; ++i)
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) (i % 3)));
    EXPECT_EQ (allocations.count(), 0);

    // They still do what the documents say, save flags included.
    EXPECT_FLOAT_EQ (processor.module->amount->get(), 3.0f); // the last one applied: "SECOND"
    EXPECT_TRUE ((bool) processor.module->getParameterSaveFlag (processor.module->amount).getValue());
    EXPECT_FALSE ((bool) processor.module->getParameterSaveFlag (processor.module->gain).getValue());
}

TEST_F (IndividualProcessor, AModeChosenOffTheMessageThreadLeavesItsSaveFlagsToTheMessageThread)
{
    // Save flags are juce::Values that editors bind to; only the message thread writes them.
    auto& mode = *processor.modeParameter;
    auto& amountFlag = processor.module->getParameterSaveFlag (processor.module->amount);
    // Starting from "PLAIN" with the flag cleared ensures that a later true can only come from the
    // thread's change.
    mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f)); // "PLAIN": no preset
    amountFlag = false;

    std::thread automation ([&]
                            { mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f)); });
    automation.join();

    EXPECT_FLOAT_EQ (processor.module->amount->get(), 3.0f); // the values at once
    EXPECT_FALSE ((bool) amountFlag.getValue());
    // The flag becomes true only when the message thread runs.
    EXPECT_TRUE (qelo::test::pumpUntil ([&]
                                        { return (bool) amountFlag.getValue(); }));
}
