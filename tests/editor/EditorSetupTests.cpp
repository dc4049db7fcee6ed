// The editor base's set-up order and its header buttons: undo and redo, previous and next preset,
// power and the tooltip switch.

#include "EditorTestSupport.h"

#include <presets/PresetManager.h>
#include <processor/ChangeParameterAction.h>
#include <processor/SettingsFile.h>

#include <thread>

using namespace edtest;
using qelo::test::pumpMessages;
using qelo::test::pumpUntil;
using qelo::test::quietly;

namespace
{
/** Records each extension point as it runs, with what had been done before it. */
class RecordingEditor : public RiderTestEditor
{
public:
    using RiderTestEditor::RiderTestEditor;

    // Each extension-point override records first and then calls the base version, so each
    // recorded line shows what earlier steps had done before this step's own work.
    void setupPresetComponents() override
    {
        record ("setupPresetComponents");
        RiderTestEditor::setupPresetComponents();
    }
    void setupComponents() override
    {
        record ("setupComponents");
        RiderTestEditor::setupComponents();
    }
    void setupGraphics() override
    {
        record ("setupGraphics");
        RiderTestEditor::setupGraphics();
    }
    void setupCreditScreen() override
    {
        record ("setupCreditScreen");
        RiderTestEditor::setupCreditScreen();
    }
    // Only records and does not call the base layout, so the last recorded line shows the state
    // after every setup step.
    void layoutComponents() override { record ("layoutComponents"); }

    // Stores which parameter indices reach the editor. The set-up test uses it to check that none
    // arrive before initialise and that every parameter arrives afterwards.
    void parameterValueChanged (int index, float value) override
    {
        heardParameters.insert (index);
        RiderTestEditor::parameterValueChanged (index, value);
    }

    // Builds one line from five probes: whether the preset browser exists, whether the undo button
    // has a parent (placed), whether its onClick is set (wired), whether the credit screen has a
    // parent, and the wrapper's size, or "none" when there is no parent.
    void record (const juce::String& step)
    {
        const auto yesNo = [] (bool b)
        { return juce::String (b ? "yes" : "no"); };
        auto* wrapper = getParentComponent();
        steps.add (step + ": browser " + yesNo (presetBrowser != nullptr) + ", placed " + yesNo (undoButton.getParentComponent() != nullptr) + ", wired " + yesNo (undoButton.onClick != nullptr) + ", credit screen " + yesNo (creditScreen.getParentComponent() != nullptr) + ", wrapper " + (wrapper != nullptr ? juce::String (wrapper->getWidth()) + "x" + juce::String (wrapper->getHeight()) : "none"));
    }

    juce::StringArray steps;
    std::set<int> heardParameters;
};

// Logs only gesture edges, true for a begin and false for an end, and ignores value changes. One
// click of power should therefore leave exactly { true, false }.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting); }
    std::vector<bool> events;
};

// These helpers read the y of sprite frames 0, 1 and 3, which the tests call normal, over and
// down. rows() joins them, for example "3/4/5" for an undo button that is disabled.
int normalRow (const SpriteButton& b) { return b.getStateFrame (0).y; }
int overRow (const SpriteButton& b) { return b.getStateFrame (1).y; }
int downRow (const SpriteButton& b) { return b.getStateFrame (3).y; }
juce::String rows (const SpriteButton& b) { return juce::String (normalRow (b)) + "/" + juce::String (overRow (b)) + "/" + juce::String (downRow (b)); }

// Each click pumps 20 message-loop passes, so handlers that run asynchronously after the click
// have taken effect before the test checks.
class HeaderButtons : public EditorFixture
{
protected:
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (20);
    }
};
} // namespace

TEST_F (EditorFixture, SetUpRunsTheExtensionPointsInOrderInsideTheSizedWrapper)
{
    // The scale is stored before the wrapper is built, so the wrapper is already sized when setup
    // runs: 790 x 1.2 = 948 and 434 x 1.2 = 520.8, shown as 520.
    settings().setValue ("uiScale", 120);
    ResizableEditor<RecordingEditor> wrapper (*processor, 1.0f);
    auto& editor = *wrapper.content;

    // Nothing runs or listens before initialise.
    EXPECT_TRUE (editor.steps.isEmpty());
    // A change before initialise must not reach the editor, because it does not listen yet.
    processor->getParameters()[1]->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (editor.heardParameters.empty());
    EXPECT_FALSE (editor.isTimerRunning());

    editor.initialise();

    EXPECT_EQ (editor.steps, (juce::StringArray {
                                 "setupPresetComponents: browser no, placed no, wired no, credit screen no, wrapper 948x520",
                                 "setupComponents: browser yes, placed no, wired no, credit screen no, wrapper 948x520",
                                 "setupGraphics: browser yes, placed no, wired no, credit screen no, wrapper 948x520",
                                 "setupCreditScreen: browser yes, placed yes, wired yes, credit screen no, wrapper 948x520",
                                 "layoutComponents: browser yes, placed yes, wired yes, credit screen yes, wrapper 948x520",
                             }));

    // Then it listens to every host parameter and to the settings, and ticks every 16 ms.
    const auto& parameters = processor->getParameters();
    // Moves each parameter to a value different from its current one (above 0.5 goes to 0.25,
    // otherwise 0.75), so every parameter really changes and notifies.
    for (auto* p : parameters)
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.25f : 0.75f);
    EXPECT_EQ ((int) editor.heardParameters.size(), parameters.size());

    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 16);

    // Changing the setting after initialise must reach the editor through its settings listener.
    // Button 0 then shows the row-1 frame and button 3 shows row 0.
    settings().setValue ("uiScale", 50);
    EXPECT_TRUE (pumpUntil ([&]
                            { return normalRow (editor.uiScaleButtons[0]) == 1; }));
    EXPECT_EQ (normalRow (editor.uiScaleButtons[3]), 0);
}

TEST_F (HeaderButtons, PreviousAndNextWrapAroundAndUndoFollowsTheHistory)
{
    // The list is then Default, A (-10 dB), B (-30 dB). Next after B wraps to Default, and
    // previous after Default wraps to B.
    writeUserPreset ("A", -10.0f);
    writeUserPreset ("B", -30.0f);
    quietly ([&]
             { presets().rescanPresets(); });
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;

    // While nothing can be undone, the buttons use frames 3/4/5. Once an undo is possible they
    // switch to 0/1/2.
    EXPECT_FALSE (editor.undoButton.isEnabled());
    EXPECT_EQ (rows (editor.undoButton), "3/4/5");
    EXPECT_EQ (rows (editor.redoButton), "3/4/5");

    struct Step
    {
        int delta;
        const char* expected;
    };
    juce::StringArray expectedHistory;
    // The steps go forward through A, B and Default and then back through B, A and Default, so
    // both wrap-arounds are covered.
    for (const auto& step : { Step { 1, "A" }, Step { 1, "B" }, Step { 1, "Default" }, Step { -1, "B" }, Step { -1, "A" }, Step { -1, "Default" } })
    {
        quietly ([&]
                 { click (step.delta > 0 ? editor.presetNextButton : editor.presetPrevButton); });
        EXPECT_EQ (presets().getCurrentPreset().name, step.expected) << step.delta;
        // Every load records "Load prev preset: " whichever button was used. The entry goes in at
        // index 0 because getUndoDescriptions lists the latest first.
        expectedHistory.insert (0, juce::String ("Load prev preset: ") + step.expected); // latest first
    }
    EXPECT_EQ (editor.undoManager.getUndoDescriptions(), expectedHistory);
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");

    // The enabled state does not follow the loads at once, so the test waits for it instead of
    // checking straight away.
    ASSERT_TRUE (pumpUntil ([&]
                            { return editor.undoButton.isEnabled(); }));
    EXPECT_EQ (rows (editor.undoButton), "0/1/2");
    EXPECT_FALSE (editor.redoButton.isEnabled());

    // Undo brings back the previous preset and its values; redo becomes possible.
    quietly ([&]
             { click (editor.undoButton); });
    // The last step loaded Default from A, so undo goes back to A and restores its -10 dB target,
    // about 0.316 as gain.
    EXPECT_EQ (presets().getCurrentPreset().name, "A");
    EXPECT_NEAR (processor->targetLevel->get(), juce::Decibels::decibelsToGain (-10.0f), 1.0e-4f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return editor.redoButton.isEnabled(); }));
    EXPECT_EQ (rows (editor.redoButton), "0/1/2");
}

TEST_F (HeaderButtons, PreviousAndNextStepPastAPresetThatDoesNotLoad)
{
    writeUserPreset ("A", -10.0f);
    // B sorts between A and C but is not XML, so loading it fails to parse.
    const auto broken = folders.userPresetFolder().getChildFile ("B.Qelopr");
    ASSERT_TRUE (broken.replaceWithText ("not a preset"));
    writeUserPreset ("C", -30.0f);
    quietly ([&]
             { presets().rescanPresets(); });
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;

    // A failed step shows its error once and leaves the current preset; the next step in either
    // direction goes on from the preset that was tried.
    struct Step
    {
        int delta;
        const char* current;
        bool fails;
    };
    // Next goes to A, then tries B, which fails and leaves A. The next step goes on from B to C.
    // Previous tries B, which fails and leaves C, and the next previous goes on to A.
    for (const auto& step : { Step { 1, "A", false }, Step { 1, "A", true }, Step { 1, "C", false }, Step { -1, "C", true }, Step { -1, "A", false } })
    {
        SCOPED_TRACE (juce::String (step.delta) + " to " + step.current);
        quietly ([&]
                 { click (step.delta > 0 ? editor.presetNextButton : editor.presetPrevButton); });
        EXPECT_EQ (presets().getCurrentPreset().name, step.current);

        if (step.fails)
        {
            ASSERT_TRUE (pumpUntil ([]
                                    { return ! openAlerts().empty(); }));
            // After the first alert appears, more pumping checks that the failure raises no second
            // alert.
            pumpMessages (20);
            ASSERT_EQ (openAlerts().size(), 1u);
            const auto alert = contentOf (*openAlerts().front());
            EXPECT_EQ (alert.title, "Error");
            EXPECT_EQ (alert.message, "Error when parsing '" + broken.getFullPathName() + "': no root element (byte 0)");
            closeAlerts();
        }
        EXPECT_TRUE (openAlerts().empty());
    }
    // The final preset is A, so its -10 dB target is in effect and none of the failed loads
    // changed the level.
    EXPECT_NEAR (processor->targetLevel->get(), juce::Decibels::decibelsToGain (-10.0f), 1.0e-4f);
}

TEST_F (HeaderButtons, AFailedStepIsPassedOnlyByTheNextStepTheSameWay)
{
    // Default, A, B (a file that does not load) and C, from A.
    writeUserPreset ("A", -10.0f);
    const auto b = folders.userPresetFolder().getChildFile ("B.Qelopr");
    ASSERT_TRUE (b.replaceWithText ("not a preset"));
    writeUserPreset ("C", -30.0f);
    quietly ([&]
             { presets().rescanPresets(); });
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    // The handle to A lets a step load it through the browser rather than with the header buttons.
    const auto a = presets().findPreset ("User Presets", "A");

    const auto next = [&]
    { click (editor.presetNextButton); };
    const auto previous = [&]
    { click (editor.presetPrevButton); };
    const auto fixB = [&]
    { writeUserPreset ("B", -20.0f); };
    const auto breakB = [&]
    { ASSERT_TRUE (b.replaceWithText ("not a preset")); };

    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* current;
        bool fails;
    };
    // Without the reset, "fix B, next" would go on from the failed B and land on C. After a
    // browser load or an undo, it tries B again and gets B.
    const Step steps[] = {
        { "next", next, "A", false },
        { "next", next, "A", true },
        // The user, who still sees A, steps back to Default.
        { "previous", previous, "Default", false },
        { "next", next, "A", false },
        { "next", next, "A", true },
        // A load through the browser forgets the failed step: B, fixed meanwhile, is tried again.
        { "A from the browser", [&]
          { editor.presetBrowser->selectPreset (a); },
          "A", false },
        { "fix B, next", [&]
          { fixB(); next(); },
          "B", false },
        { "break B, previous", [&]
          { breakB(); previous(); },
          "A", false },
        { "next", next, "A", true },
        // So does undo, here of a knob's change.
        { "a change, undone", [&]
          {
              // The knob change gets a transaction of its own, so the undo click reverts only that
              // change and not a preset load.
              editor.undoManager.beginNewTransaction ("knob");
              editor.undoManager.perform (new ChangeParameterAction (*processor->sensitivity, 0.9f));
              click (editor.undoButton);
          },
          "A", false },
        { "fix B, next", [&]
          { fixB(); next(); },
          "B", false },
    };

    for (const auto& step : steps)
    {
        // Each step's description is attached to any failure, because several steps share the name
        // "next".
        SCOPED_TRACE (step.what);
        quietly ([&]
                 { step.act(); });
        EXPECT_EQ (presets().getCurrentPreset().name, step.current);

        if (step.fails)
        {
            ASSERT_TRUE (pumpUntil ([]
                                    { return ! openAlerts().empty(); }));
            pumpMessages (20);
            EXPECT_EQ (openAlerts().size(), 1u);
            closeAlerts();
        }
        EXPECT_TRUE (openAlerts().empty());
    }
}

// With only Default in the list, there is nothing to step to.
TEST_F (HeaderButtons, WithOnePresetPreviousAndNextDoNothing)
{
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;

    // Stdout is captured to check that the clicks print nothing. The undo checks show that they
    // also recorded nothing.
    const auto output = qelo::test::captureStdout ([&]
                                                   {
        click (editor.presetNextButton);
        click (editor.presetPrevButton); });

    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    EXPECT_FALSE (editor.undoManager.canUndo());
    EXPECT_EQ (editor.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (output, "");
}

TEST_F (HeaderButtons, PowerSwitchesGlobalEnableAsOneGestureWithoutUndo)
{
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    GestureLog gestures;
    // The listener sits on the parameter itself, so it sees the gestures that the power click
    // begins and ends.
    processor->globalEnable->addListener (&gestures);

    // While powered on, the logo shows frames 0/1/2, the power button shows 3/4/5 and the overlay
    // is fully transparent.
    EXPECT_EQ (rows (editor.pluginLogoButton), "0/1/2");
    EXPECT_EQ (rows (editor.bypassButton), "3/4/5");
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f);

    // Switching off reaches the host as one begin/end gesture and adds no undo entry. The frame
    // sets of the logo and power button swap, and the overlay fades in to alpha 1.
    click (editor.bypassButton);
    EXPECT_FALSE (processor->globalEnable->get());
    EXPECT_EQ (gestures.events, (std::vector<bool> { true, false }));
    EXPECT_FALSE (editor.undoManager.canUndo());
    EXPECT_TRUE (editor.poweredOff);
    EXPECT_EQ (editor.poweredOffCalls.back(), true);
    EXPECT_EQ (rows (editor.pluginLogoButton), "3/4/5");
    EXPECT_EQ (rows (editor.bypassButton), "0/1/2");
    EXPECT_TRUE (editor.bypassImage.isVisible());
    EXPECT_TRUE (pumpUntil ([&]
                            { return editor.bypassImage.getAlpha() == 1.0f; }));

    // Off and at once on again: the overlay goes at once and the fade does not bring it back.
    click (editor.bypassButton);
    // After the click turns power back on, setting the parameter off and on again through the host
    // checks that a quick off then on hides the overlay at once and that a pending fade does not
    // bring it back over 200 passes.
    processor->globalEnable->setValueNotifyingHost (0.0f);
    processor->globalEnable->setValueNotifyingHost (1.0f);
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f);
    pumpMessages (200);
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f);
    EXPECT_FALSE (editor.poweredOff);
    EXPECT_EQ (rows (editor.bypassButton), "3/4/5");
    EXPECT_FALSE (editor.undoManager.canUndo());

    processor->globalEnable->removeListener (&gestures);
}

TEST_F (HeaderButtons, PowerChangeOnAnotherThreadAllocatesNothingThereAndShowsOnTheTimer)
{
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    const int index = processor->globalEnable->getParameterIndex();

    // -1 marks that the thread has not reported yet, so a thread that never ran cannot pass as
    // zero allocations.
    int allocations = -1;
    std::thread host ([&]
                      {
        // setValue on the base parameter interface does not notify listeners, so the editor's
        // callback is then called by hand, and only that call is counted.
        static_cast<juce::AudioProcessorParameter*> (processor->globalEnable)->setValue (0.0f);
        qelo::test::AllocationCounter counter;
        editor.parameterValueChanged (index, 0.0f);
        allocations = counter.count(); });
    host.join();

    EXPECT_EQ (allocations, 0);
    // The callback itself must not change the editor state. poweredOff becomes true only later, on
    // the message thread.
    EXPECT_FALSE (editor.poweredOff);
    EXPECT_TRUE (pumpUntil ([&]
                            { return editor.poweredOff; }));
    EXPECT_EQ (rows (editor.bypassButton), "0/1/2");
}

TEST_F (HeaderButtons, TooltipsStartOnOnlyInTheFirstEditorEverOpened)
{
    auto first = openEditor (*processor);
    EXPECT_TRUE (first->content->tooltipToggleButton.getToggleState());
    EXPECT_EQ (rows (first->content->tooltipToggleButton), "0/1/2");
    for (auto* tooltip : first->content->tooltips)
        EXPECT_TRUE (tooltip->isEnabled());

    // The key is stored empty, which reads as false from now on, in this process and the next.
    EXPECT_TRUE (settings().containsKey ("FirstRun"));
    EXPECT_FALSE (settings().getBoolValue ("FirstRun", true));
    // Destroying the editor and the settings singleton makes the second editor read FirstRun back
    // from the settings file.
    first.reset();
    delete SettingsFile::getInstance();

    auto second = openEditor (*processor);
    auto& editor = *second->content;
    EXPECT_FALSE (editor.tooltipToggleButton.getToggleState());
    EXPECT_EQ (rows (editor.tooltipToggleButton), "3/4/5");
    ASSERT_FALSE (editor.tooltips.isEmpty());
    for (auto* tooltip : editor.tooltips)
        EXPECT_FALSE (tooltip->isEnabled());

    // The toggle turns every tooltip back on and switches the button to frames 0/1/2.
    click (editor.tooltipToggleButton);
    EXPECT_TRUE (editor.tooltipToggleButton.getToggleState());
    EXPECT_EQ (rows (editor.tooltipToggleButton), "0/1/2");
    for (auto* tooltip : editor.tooltips)
        EXPECT_TRUE (tooltip->isEnabled());
}
