/*
 * Tests the undoable parameter-change and preset-load actions run through a juce::UndoManager.
 * Parameter changes are checked for coalescing within a transaction, for notifying host listeners
 * and for setting the preset manager's modified flag. Preset loads are checked for restoring the
 * previous values and selection on undo, rereading the file on redo, leaving no undo step when
 * they fail, and how many units they count. The fixture writes preset files and rescans them, and
 * loadThroughUndo opens one transaction per load.
 */
#include "PresetTestProduct.h"

#include <processor/ChangeMultiParameterAction.h>
#include <processor/ChangeParameterAction.h>
#include <processor/LoadPresetAction.h>

#include <gtest/gtest.h>

using namespace qelo::test;

namespace
{
// Fixture pairing the processor and preset folders from PresetFixtureBase with an undo manager
// that each test drives by hand.
class UndoActions : public testing::Test, public PresetFixtureBase
{
protected:
    juce::RangedAudioParameter& level() { return processor->param ("level"); }
    juce::RangedAudioParameter& freq() { return processor->param ("freq"); }
    juce::RangedAudioParameter& amount() { return processor->param ("amount"); }

    /** A user preset file with plain values, listed. */
    int addPreset (const juce::String& name, const std::map<juce::String, float>& values)
    {
        // Values are plain, so a level of 1.8 is stored as 1.8 and not as a 0..1 fraction.
        writePresetFile (folders.userPresetFolder().getChildFile (name + ".Qelopr"), values);
        // The rescan is needed before findPreset can return an id for the file just written.
        quietly ([&]
                 { processor->getPresetManager().rescanPresets(); });
        return processor->getPresetManager().findPreset ("User Presets", name).id;
    }

    void loadThroughUndo (int id, const juce::String& name)
    {
        // A fresh transaction per load keeps each load a separate undo step, so it never coalesces
        // with a previous action.
        undo.beginNewTransaction ("Select preset " + name);
        quietly ([&]
                 { undo.perform (new LoadPresetAction (*processor, id)); });
    }

    // The limits are 1000000 units and at least 200 transactions, so no test but the last one ever
    // trims history.
    juce::UndoManager undo { 1000000, 200 };
};
} // namespace

//==============================================================================
TEST_F (UndoActions, ADragInOneTransactionIsOneStep)
{
    // Set outside the transaction, so 0.2 is the value an undo returns to.
    level().setValueNotifyingHost (0.2f);

    undo.beginNewTransaction ("Slider change Level");
    for (float v : { 0.3f, 0.4f, 0.5f })
        undo.perform (new ChangeParameterAction (level(), v));

    // UndoManager offers each new action to the transaction's previous one for coalescing, so the
    // three changes become one action going from 0.2 to 0.5.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    EXPECT_FLOAT_EQ (level().getValue(), 0.5f);

    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (level().getValue(), 0.2f);
    // One undo emptied the history, which shows the drag was a single step.
    EXPECT_FALSE (undo.canUndo());
    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (level().getValue(), 0.5f);
}

TEST_F (UndoActions, ChangesOfDifferentParametersStaySeparateActions)
{
    level().setValueNotifyingHost (0.2f);
    amount().setValueNotifyingHost (0.1f);

    undo.beginNewTransaction ("Two");
    undo.perform (new ChangeParameterAction (level(), 0.7f));
    undo.perform (new ChangeParameterAction (amount(), 0.9f));
    undo.perform (new ChangeParameterAction (level(), 0.8f));
    // The amount change between the two level changes breaks coalescing, leaving three actions.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 3);

    // A single undo reverts the whole transaction, all three actions in reverse order.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (level().getValue(), 0.2f);
    EXPECT_FLOAT_EQ (amount().getValue(), 0.1f);
}

TEST_F (UndoActions, TwoParameterChangesMergeOnlyInTheSameOrder)
{
    level().setValueNotifyingHost (0.2f);
    freq().setValueNotifyingHost (0.3f);

    undo.beginNewTransaction ("Handle");
    undo.perform (new ChangeMultiParameterAction (freq(), 0.4f, level(), 0.6f));
    undo.perform (new ChangeMultiParameterAction (freq(), 0.5f, level(), 0.7f));
    // A second pair in the same parameter order coalesces, keeping freq 0.3 and level 0.2 as its
    // start values.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);

    undo.perform (new ChangeMultiParameterAction (level(), 0.8f, freq(), 0.9f)); // order differs
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 2);
    undo.perform (new ChangeParameterAction (level(), 0.1f)); // another kind
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 3);

    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (freq().getValue(), 0.3f);
    EXPECT_FLOAT_EQ (level().getValue(), 0.2f);
    // Redo replays the three actions in order, so the last written values win: freq 0.9 from the
    // reversed pair and level 0.1.
    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (freq().getValue(), 0.9f);
    EXPECT_FLOAT_EQ (level().getValue(), 0.1f);
}

TEST_F (UndoActions, ParameterChangesReachTheHostAndThePresetManager)
{
    // Records the index of each parameter the processor reports as changed to its listeners.
    struct HostSpy : juce::AudioProcessorListener
    {
        juce::Array<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    processor->addListener (&host);

    undo.beginNewTransaction ("Slider change Amount");
    undo.perform (new ChangeParameterAction (amount(), 0.5f));
    // Exactly one notification arrives, and only for amount.
    EXPECT_EQ (host.changed, juce::Array<int> { amount().getParameterIndex() });
    EXPECT_TRUE (processor->getPresetManager().isModified());

    undo.undo();
    // Undoing writes the old value back through the same path, adding a second notification.
    EXPECT_EQ (host.changed.size(), 2);
    processor->removeListener (&host);
}

//==============================================================================
TEST_F (UndoActions, UndoingALoadBringsBackThePreviousPresetAndRedoReadsTheFileAgain)
{
    auto& presets = processor->getPresetManager();
    const int a = addPreset ("A", { { "level", 0.4f }, { "amount", 0.2f } });
    const int b = addPreset ("B", { { "level", 1.8f }, { "amount", 0.9f } });
    quietly ([&]
             { presets.loadPreset (a); });
    const auto valuesOfA = processor->values();

    loadThroughUndo (b, "B");
    EXPECT_EQ (presets.getCurrentPreset().id, b);
    // The 0..1 value is converted back to plain units to compare it with the 1.8 written in the
    // file.
    EXPECT_FLOAT_EQ (level().convertFrom0to1 (level().getValue()), 1.8f);

    ASSERT_TRUE (undo.undo());
    // Undo restores every value captured before the load, as well as the selection and an
    // unmodified flag.
    EXPECT_EQ (processor->values(), valuesOfA);
    EXPECT_EQ (presets.getCurrentPreset().id, a);
    EXPECT_FALSE (presets.isModified());

    // Redo loads B from its file as it is now.
    writePresetFile (folders.userPresetFolder().getChildFile ("B.Qelopr"), { { "level", 1.2f } });
    quietly ([&]
             { ASSERT_TRUE (undo.redo()); });
    // Redo reads B again, so the rewritten level of 1.2 is applied and not the 1.8 loaded first.
    EXPECT_FLOAT_EQ (level().convertFrom0to1 (level().getValue()), 1.2f);
    EXPECT_EQ (presets.getCurrentPreset().id, b);
    EXPECT_FALSE (presets.isModified());
}

TEST_F (UndoActions, UndoingALoadOverModifiedValuesBringsThemAndTheFlagBack)
{
    auto& presets = processor->getPresetManager();
    const int b = addPreset ("B", { { "level", 1.8f } });
    // Changing a value after startup marks the current preset modified before any load.
    amount().setValueNotifyingHost (0.33f);
    ASSERT_TRUE (presets.isModified());
    const auto modifiedValues = processor->values();

    loadThroughUndo (b, "B");
    ASSERT_FALSE (presets.isModified());

    ASSERT_TRUE (undo.undo());
    // Undo restores the modified values and the modified flag together with the Default selection.
    EXPECT_EQ (processor->values(), modifiedValues);
    EXPECT_EQ (presets.getCurrentPreset().name, "Default");
    EXPECT_TRUE (presets.isModified());
}

TEST_F (UndoActions, AfterAnUndoTheLastNoticeAgreesWithTheFlag)
{
    auto& presets = processor->getPresetManager();
    const int b = addPreset ("B", { { "level", 1.8f } });
    NoticeRecorder recorder;
    presets.addListener (&recorder);

    loadThroughUndo (b, "B");
    ASSERT_TRUE (undo.undo()); // writes every value back, then selects "Default", not modified
    pumpMessages (50);

    EXPECT_FALSE (presets.isModified());
    // Expected notice order: load of B, then the undo's restore of values and reselection of
    // Default, which ends with an unmodified notice that matches the flag.
    EXPECT_EQ (recorder.events.joinIntoString (","), "preset B,unmodified,preset Default,unmodified");
    presets.removeListener (&recorder);
}

TEST_F (UndoActions, UndoAfterThePreviousPresetWasDeletedRestoresValuesThenRaises)
{
    auto& presets = processor->getPresetManager();
    const int a = addPreset ("A", { { "level", 0.4f } });
    const int b = addPreset ("B", { { "level", 1.8f } });
    quietly ([&]
             { presets.loadPreset (a); });
    const auto valuesOfA = processor->values();
    loadThroughUndo (b, "B");

    // Deleting A leaves the undo step pointing at an id that no longer exists.
    quietly ([&]
             { presets.deletePreset (a); });

    try
    {
        undo.undo();
        FAIL() << "no PresetException";
    }
    catch (const PresetException& e)
    {
        EXPECT_STREQ (e.what(), "Invalid preset id");
    }
    // Values were already written back before the selection of A threw, while the selection stays
    // on B.
    EXPECT_EQ (processor->values(), valuesOfA);
    EXPECT_EQ (presets.getCurrentPreset().id, b);
}

TEST_F (UndoActions, ALoadThatFailsIsNotRecorded)
{
    const int broken = addPreset ("Broken", {});
    // Truncated XML so that reading this file fails.
    ASSERT_TRUE (folders.userPresetFolder().getChildFile ("Broken.Qelopr").replaceWithText ("<Qelo><PARAM"));

    undo.beginNewTransaction ("Select preset Broken");
    // A load that throws inside perform is not added to the history.
    EXPECT_THROW (quietly ([&]
                           { undo.perform (new LoadPresetAction (*processor, broken)); }),
                  PresetException);
    // An id that was never listed throws in the same way.
    EXPECT_THROW (undo.perform (new LoadPresetAction (*processor, 31337)), PresetException);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (processor->getPresetManager().getCurrentPreset().id, 1);
}

TEST_F (UndoActions, OnlyPresetLoadsCountTowardsTheUndoLimit)
{
    const int b = addPreset ("B", {});

    for (int i = 0; i < 1000; ++i)
    {
        undo.beginNewTransaction();
        undo.perform (new ChangeParameterAction (amount(), (float) (i % 100) / 100.0f));
        undo.perform (new ChangeMultiParameterAction (level(), 0.3f, freq(), 0.6f));
    }
    // Two thousand parameter actions count as zero units.
    EXPECT_EQ (undo.getNumberOfUnitsTakenUpByStoredCommands(), 0);

    for (int i = 0; i < 3; ++i)
        loadThroughUndo (b, "B");
    // Three loads count 30 units, that is 10 each.
    EXPECT_EQ (undo.getNumberOfUnitsTakenUpByStoredCommands(), 30);

    // With a limit of 25 units and at least one transaction kept, loads push old steps out.
    juce::UndoManager small (25, 1);
    for (int i = 0; i < 3; ++i)
    {
        small.beginNewTransaction();
        quietly ([&]
                 { small.perform (new LoadPresetAction (*processor, b)); });
    }
    // After the third load 30 units exceed the limit of 25, so the oldest step is dropped, leaving
    // 20.
    EXPECT_EQ (small.getNumberOfUnitsTakenUpByStoredCommands(), 20);
}
