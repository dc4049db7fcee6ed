// The rider editor in a real window, driven by real X pointer and key events: a user's path through
// the handles, the sensitivity value, undo and the power switch, with a screenshot after each step
// (<build>/renders/ridereditor/user-path); typing into the sensitivity value; the tooltips over
// their targets; and the history display and the meters on screen after their partial repaints.

#include "CaretOnScreen.h"
#include "ComponentSnapshot.h"
#include "EditorTestSupport.h"
#include "RiderEditorTestSupport.h"
#include "ValueBoxChecks.h"
#include "XEventDriver.h"

#include <editor/ResizableEditor.h>
#include <processor/ChangeParameterAction.h>
#include <rider/editor/OmbrelAudioProcessorEditor.h>

namespace
{
using namespace ridertest;
using qelo::test::XEventDriver;
using Editor = OmbrelAudioProcessorEditor;
using RiderWrapper = ResizableEditor<Editor>;

/** The editor as the host opens it, in a window. */
struct RiderUserPath : edtest::EditorFixture
{
    RiderUserPath()
        : player (*processor)
        , wrapper (dynamic_cast<RiderWrapper*> (processor->createEditor()))
    {
        player.play (2.0); // something in the history to look at
    }

    Editor& editor() { return *wrapper->content; }

    void screenshot (const juce::String& name)
    {
        const auto file = qelo::test::saveRender (qelo::test::renderComponent (*wrapper, 1.0f), "ridereditor/user-path/" + name);
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }

    juce::Point<int> handleCentre (int handle) { return editor().sliders.getHandleBounds (handle).getCentre(); }

    /** The editor shown at a scale, and what the screen shows of one of its areas once the
        pending repaints are done. */
    struct ScaledArea
    {
        ScaledArea (RiderWrapper& w, juce::Rectangle<int> editorArea, int percent)
            : driver (w)
            , peer (w.getPeer())
        {
            const auto topLeft = driver.screenPoint (w, {});
            area = (editorArea.toFloat() * (float) percent / 100.0f).getSmallestIntegerContainer() + topLeft;
        }

        juce::Image shownNow()
        {
            EXPECT_TRUE (driver.showPendingRepaints());
            return XEventDriver::grabScreen (area);
        }

        XEventDriver driver;
        juce::ComponentPeer* peer;
        juce::Rectangle<int> area;
    };

    std::unique_ptr<ScaledArea> showAt (int percent, juce::Rectangle<int> editorArea)
    {
        settings().setValue ("uiScale", percent);
        wrapper->applyUiScale();
        auto shown = std::make_unique<ScaledArea> (*wrapper, editorArea, percent);
        return shown->driver.isReady() && shown->peer != nullptr ? std::move (shown) : nullptr;
    }

    RiderPlayer player;
    std::unique_ptr<RiderWrapper> wrapper;
};
} // namespace

TEST_F (RiderUserPath, HandlesSensitivityUndoAndPowerSwitch)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();
    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());
    screenshot ("00-opened");

    // The target handle twelve pixels up: 2 dB louder, as one undo step.
    const auto target = handleCentre (RiderSliders::targetHandle);
    ASSERT_TRUE (driver.drag (e.sliders, target, target.translated (0, -12)));
    EXPECT_NEAR (decibels (processor->targetLevel->get()), -10.0f, 1.0e-3f);
    EXPECT_EQ (e.undoManager.getUndoDescriptions(), juce::StringArray { "Slider change Target Level" });
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return e.sliders.getHandleBounds (RiderSliders::targetHandle).getCentre().y == target.y - 12; }));
    screenshot ("01-target-dragged");

    // A maximum gain typed into its handle.
    auto& maxField = e.sliders.getValueEditor (RiderSliders::maximumHandle);
    ASSERT_TRUE (driver.doubleClick (e.sliders, handleCentre (RiderSliders::maximumHandle), [&]
                                     { return maxField.isVisible() && maxField.hasKeyboardFocus (false); }));
    EXPECT_EQ (maxField.getHighlightedRegion().getLength(), maxField.getTotalNumChars());
    screenshot ("02-maximum-field-open");
    ASSERT_TRUE (driver.type ("+9", [&]
                              { return maxField.getText() == "+9"; }))
        << maxField.getText();
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! maxField.isVisible(); }));
    EXPECT_NEAR (decibels (processor->maxGain->get()), 9.0f, 1.0e-3f);
    EXPECT_EQ (e.undoManager.getUndoDescriptions()[0], "EditableParamValue change Maximum Gain");
    screenshot ("03-maximum-typed");

    // The sensitivity value dragged 45 pixels up: +10 %, its label lit while pressed.
    ASSERT_TRUE (driver.moveTo (e.sensitivityValue, { 20, 9 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return e.sensitivityLabel.getFrameRow() == 1 && e.sensitivityValue.getState() == 1; }));
    ASSERT_TRUE (driver.press (e.sensitivityValue, { 20, 9 }));
    EXPECT_EQ (e.sensitivityLabel.getFrameRow(), 2);
    ASSERT_TRUE (driver.release());
    ASSERT_TRUE (driver.drag (e.sensitivityValue, { 20, 9 }, { 20, -36 }));
    EXPECT_NEAR (processor->sensitivity->get(), 0.6f, 1.0e-4f);
    EXPECT_EQ (e.undoManager.getUndoDescriptions()[0], "Slider change Sensitivity");
    screenshot ("04-sensitivity-dragged");

    // Undo twice: the sensitivity, then the typed maximum; the target stays where it was dragged.
    ASSERT_TRUE (driver.click (e.undoButton, { 16, 16 }));
    ASSERT_TRUE (driver.click (e.undoButton, { 16, 16 }));
    EXPECT_FLOAT_EQ (processor->sensitivity->get(), 0.5f);
    EXPECT_NEAR (decibels (processor->maxGain->get()), 6.0f, 1.0e-3f);
    EXPECT_NEAR (decibels (processor->targetLevel->get()), -10.0f, 1.0e-3f);
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return e.sensitivityValue.getTextField().getText() == "50%"; }));
    screenshot ("05-undone-twice");

    // Switched off: the overlay covers the display, the knobs ignore a drag, the handles do not.
    ASSERT_TRUE (driver.click (e.bypassButton, { 33, 16 }));
    EXPECT_FALSE (processor->globalEnable->get());
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return e.bypassImage.isVisible() && e.bypassImage.getAlpha() == 1.0f; }));
    for (auto* knob : { &e.speedKnob, &e.outputGainKnob })
    {
        const auto before = knob->getParameter()->getValue();
        ASSERT_TRUE (driver.drag (*knob, { 55, 55 }, { 55, 10 }));
        EXPECT_EQ (knob->getParameter()->getValue(), before) << knob->getName();
    }
    const auto lowered = handleCentre (RiderSliders::targetHandle);
    ASSERT_TRUE (driver.drag (e.sliders, lowered, lowered.translated (0, 12)));
    EXPECT_NEAR (decibels (processor->targetLevel->get()), -12.0f, 1.0e-3f);
    screenshot ("06-switched-off");
}

TEST_F (RiderUserPath, TypedSensitivityIsOneTransactionAndTheFieldClosesWithTheFocus)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();
    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());

    auto& field = e.sensitivityValue.getTextField();
    ASSERT_TRUE (driver.doubleClick (e.sensitivityValue, { 20, 9 }, [&]
                                     { return field.isVisible() && field.hasKeyboardFocus (false); }));
    EXPECT_FLOAT_EQ (processor->sensitivity->get(), 0.5f); // the double-click keeps the value
    EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getTotalNumChars());

    ASSERT_TRUE (driver.type ("75", [&]
                              { return field.getText() == "75"; }))
        << field.getText();
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! field.isVisible(); }));
    EXPECT_FLOAT_EQ (processor->sensitivity->get(), 0.75f);
    EXPECT_EQ (e.undoManager.getUndoDescriptions(), juce::StringArray { "EditableParamValue change Sensitivity" });

    // A number that is not finite leaves the value alone; a press elsewhere closes the field.
    ASSERT_TRUE (driver.doubleClick (e.sensitivityValue, { 20, 9 }, [&]
                                     { return field.isVisible() && field.hasKeyboardFocus (false); }));
    ASSERT_TRUE (driver.type ("nan", [&]
                              { return field.getText() == "nan"; }));
    ASSERT_TRUE (driver.click (e.backgroundImage, { 400, 420 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return ! field.isVisible(); }));
    EXPECT_FLOAT_EQ (processor->sensitivity->get(), 0.75f);
    EXPECT_EQ (e.undoManager.getUndoDescriptions().size(), 1);
}

TEST_F (RiderUserPath, TheCaretOfAFieldOpenedWithItsTextSelectedLeavesTheTextWhole)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();

    for (const auto percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        settings().setValue ("uiScale", percent);
        wrapper->applyUiScale();
        XEventDriver driver (*wrapper, { 20, 20 });
        ASSERT_TRUE (driver.isReady());

        // The field's caret against its text on screen, opened and once typed into; screenshots
        // under <build>/renders/ridereditor/caret/<percent>.
        const auto check = [&] (EditableParamValue& field, const juce::String& name)
        {
            SCOPED_TRACE (name);
            uitest::expectCaretClearOnScreen (driver, field, percent, "ridereditor/caret/" + juce::String (percent) + "/" + name);
        };
        const auto openHandle = [&] (int handle) -> EditableParamValue&
        {
            auto& field = e.sliders.getValueEditor (handle);
            EXPECT_TRUE (driver.doubleClick (e.sliders, handleCentre (handle), [&]
                                             { return field.isVisible() && field.hasKeyboardFocus (false); }));
            EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getTotalNumChars());
            return field;
        };
        const auto close = [&] (EditableParamValue& field)
        {
            EXPECT_TRUE (driver.key ("Return", [&]
                                     { return ! field.isVisible(); }));
        };

        for (const auto target : { -12.0f, 0.0f })
        {
            setDecibels (*processor->targetLevel, target);
            ASSERT_TRUE (driver.waitFor ([&]
                                         { return handleCentre (RiderSliders::targetHandle).y == 59 - 6 * (int) target; }));
            auto& field = openHandle (RiderSliders::targetHandle);
            check (field, "target-" + field.getText());
            close (field);
        }
        for (const auto handle : { RiderSliders::minimumHandle, RiderSliders::maximumHandle })
        {
            auto& field = openHandle (handle);
            check (field, (handle == RiderSliders::minimumHandle ? "minimum-" : "maximum-") + field.getText());
            close (field);
        }

        // Typed over the selection: the caret follows the new text.
        auto& target = openHandle (RiderSliders::targetHandle);
        ASSERT_TRUE (driver.type ("-12", [&]
                                  { return target.getText() == "-12"; }));
        check (target, "target-typed");
        close (target);

        auto& sensitivity = e.sensitivityValue.getTextField();
        ASSERT_TRUE (driver.doubleClick (e.sensitivityValue, e.sensitivityValue.getTextArea().getCentre(), [&]
                                         { return sensitivity.isVisible() && sensitivity.hasKeyboardFocus (false); }));
        check (sensitivity, "sensitivity");
        close (sensitivity);
    }
}

TEST_F (RiderUserPath, EachTooltipShowsOverEachOfItsTargets)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();
    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());
    ASSERT_TRUE (e.tooltipToggleButton.getToggleState()); // the first editor ever opened

    // Disabled targets show no tooltip: something to undo and something to redo.
    for (const auto value : { 0.6f, 0.7f })
    {
        e.undoManager.beginNewTransaction();
        e.undoManager.perform (new ChangeParameterAction (*processor->speed, value));
    }
    e.undoManager.undo();
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return e.undoButton.isEnabled() && e.redoButton.isEnabled(); }));

    const auto& table = Editor::getTooltipLayout();
    for (size_t i = 0; i < table.size(); ++i)
    {
        for (auto* target : table[i].targets)
        {
            auto& component = target (e);
            SCOPED_TRACE (juce::String (table[i].image) + " over " + component.getName());
            auto* tooltip = e.tooltips[(int) i];

            ASSERT_TRUE (driver.moveTo (component, component.getLocalBounds().getCentre()));
            EXPECT_TRUE (driver.waitFor ([&]
                                         { return tooltip->isVisible() && tooltip->getAlpha() == 1.0f; }));
            for (auto* other : e.tooltips)
            {
                if (other != tooltip)
                {
                    EXPECT_FALSE (other->isVisible() && other->getAlpha() == 1.0f) << other->getImageName();
                }
            }

            // Away from every target, it fades out.
            ASSERT_TRUE (driver.moveTo (e.backgroundImage, { 400, 420 }));
            EXPECT_TRUE (driver.waitFor ([&]
                                         { return tooltip->getAlpha() == 0.0f; }));
        }
    }
}

TEST_F (RiderUserPath, WhatTheHistoryRepaintsLeavesTheScreenAsAWholeRepaintDrawsIt)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();

    for (const auto percent : { 200, 100 })
    {
        SCOPED_TRACE (percent);
        auto screen = showAt (percent, e.display.getBounds());
        ASSERT_NE (screen, nullptr);
        ASSERT_EQ (wrapper->getWidth(), 790 * percent / 100);
        auto& driver = screen->driver;
        auto shownNow = [&]
        { return screen->shownNow(); };

        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE (round);

            // A frame's worth of audio at a time, each update repainting only what it changed.
            for (int frame = 0; frame < 8 + 5 * round; ++frame)
            {
                player.playSamples (blockSize * (1 + round));
                driver.waitFor ([]
                                { return false; },
                                20);
            }

            // The history holds still for the two pictures: a whole repaint would otherwise take
            // in what the last update had not drawn yet.
            e.display.paused = true;
            const auto shown = shownNow();
            ASSERT_TRUE (shown.isValid());
            wrapper->repaint();
            const auto whole = shownNow();
            ASSERT_TRUE (whole.isValid());
            e.display.paused = false;

            if (round == 3)
                qelo::test::saveRender (shown, "ridereditor/user-path/display-after-updates-" + juce::String (percent));
            EXPECT_TRUE (qelo::test::regionMatches (shown, shown.getBounds(), whole, 0));
        }
    }
}

TEST_F (RiderUserPath, WhatTheMetersRepaintLeavesTheScreenAsAWholeRepaintDrawsIt)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();

    // A meter repaints only the rows its frame changes: the handles, lines and glare over it must
    // come out as a whole repaint draws them.
    for (const auto percent : { 200, 100 })
    {
        SCOPED_TRACE (percent);
        const auto meters = e.inputMeter[0].getBounds().getUnion (e.inputMeter[1].getBounds());
        auto screen = showAt (percent, meters);
        ASSERT_NE (screen, nullptr);

        // JUCE's software renderer builds a shape's edge table within the clip's bounds and moves
        // each edge point right of them onto the clip's last sub-pixel (juce_EdgeTable.cpp, the
        // EdgeTable (Rectangle<int>, const Path&, const AffineTransform&) constructor: "else if
        // (x >= rightLimit) x = rightLimit - 1"; the left and vertical limits are exact). A shape
        // that crosses the right edge of a meter's repaint, as the range line does meter 0's,
        // so covers that last column 1/256 less than a whole repaint does: after the line's blend
        // and the glare's, up to 2 levels apart. Every other pixel keeps the tolerance below.
        const auto scale = (float) percent / 100.0f;
        const auto origin = (meters.toFloat() * scale).getSmallestIntegerContainer().getX();
        juce::Array<int> clipEdgeColumns;
        for (auto& meter : e.inputMeter)
            clipEdgeColumns.add ((meter.getBounds().toFloat() * scale).getSmallestIntegerContainer().getRight() - 1 - origin);
        const auto toleranceAt = [&] (int x, int)
        { return clipEdgeColumns.contains (x) ? 2 : 1; };
        auto& driver = screen->driver;
        auto shownNow = [&]
        { return screen->shownNow(); };

        int framesSeen = 0;
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (round);
            wrapper->repaint();
            shownNow();

            // Bursts and gaps: the meters rise and fall by many frames and by a few.
            for (int step = 0; step < 12; ++step)
            {
                const auto before = e.inputMeter[0].getFrameColumn();
                player.playSamples (blockSize * (1 + (step + round) % 4));
                const auto moved = driver.waitFor ([&]
                                                   { return e.inputMeter[0].getFrameColumn() != before; },
                                                   200);
                framesSeen += moved ? 1 : 0;
            }

            // The level falls while no audio comes: the meters hold still for the two pictures.
            for (auto& meter : e.inputMeter)
                meter.stopTimer();
            const auto shown = shownNow();
            ASSERT_TRUE (shown.isValid());
            wrapper->repaint();
            const auto whole = shownNow();
            ASSERT_TRUE (whole.isValid());
            for (auto& meter : e.inputMeter)
                meter.startTimer (VolumeMeterBase::intervalMilliseconds);

            // A glyph of a handle's value that the meter's left edge cuts comes out a level apart
            // in a channel, as it did when the meter repainted whole; a missed row differs more.
            if (round == 2)
                qelo::test::saveRender (shown, "ridereditor/user-path/meters-after-updates-" + juce::String (percent));
            EXPECT_TRUE (qelo::test::regionMatches (shown, shown.getBounds(), whole, toleranceAt));
        }

        EXPECT_GT (framesSeen, 2) << "the meters moved";
    }
}

TEST_F (RiderUserPath, EveryControlPresetsUndoAndPowerAtEachScale)
{
    QELO_REQUIRE_X_EVENTS();
    auto& e = editor();
    auto& manager = presets();
    const auto centreOf = [] (juce::Component& c)
    { return c.getLocalBounds().getCentre(); };

    for (const auto percent : { 100, 150, 200 })
    {
        SCOPED_TRACE (percent);
        settings().setValue ("uiScale", percent);
        wrapper->applyUiScale();
        XEventDriver driver (*wrapper, { 20, 20 });
        ASSERT_TRUE (driver.isReady());
        ASSERT_EQ (wrapper->getWidth(), 790 * percent / 100);

        int step = 0;
        auto screenshot = [&] (const juce::String& name)
        {
            EXPECT_TRUE (driver.waitUntilStill()) << name;
            EXPECT_TRUE (driver.showPendingRepaints()) << name;
            const auto topLeft = driver.screenPoint (*wrapper, {});
            const auto image = XEventDriver::grabScreen ({ topLeft.x, topLeft.y, wrapper->getWidth(), wrapper->getHeight() });
            EXPECT_TRUE (image.isValid()) << name;
            qelo::test::saveRender (image, "ridereditor/user-path/" + juce::String (percent) + "/" + juce::String (++step).paddedLeft ('0', 2) + "-" + name);
        };
        screenshot ("open");

        // The handles: dragged, and typed into; "nan" changes nothing.
        setDecibels (*processor->targetLevel, -12.0f);
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return handleCentre (RiderSliders::targetHandle).y == 59 + 72; }));
        const auto target = handleCentre (RiderSliders::targetHandle);
        ASSERT_TRUE (driver.drag (e.sliders, target, target.translated (0, -12)));
        EXPECT_NEAR (decibels (processor->targetLevel->get()), -10.0f, 1.0e-3f);
        for (auto [handle, text, expected] : { std::tuple<int, const char*, float> { RiderSliders::targetHandle, "-15", -15.0f },
                                               { RiderSliders::minimumHandle, "nan", decibels (processor->minGain->get()) } })
        {
            auto& field = e.sliders.getValueEditor (handle);
            ASSERT_TRUE (driver.doubleClick (e.sliders, handleCentre (handle), [&]
                                             { return field.isVisible() && field.hasKeyboardFocus (false); }));
            ASSERT_TRUE (driver.type (text, [&]
                                      { return field.getText() == text; }));
            ASSERT_TRUE (driver.key ("Return", [&]
                                     { return ! field.isVisible(); }));
            EXPECT_NEAR (decibels (field.getParameter()->convertFrom0to1 (field.getParameter()->getValue())), expected, 1.0e-3f) << text;
        }
        screenshot ("handles");

        // The knobs, each showing its value box while it turns.
        for (auto* knob : { &e.speedKnob, &e.outputGainKnob })
        {
            const auto before = knob->getParameter()->getValue();
            ASSERT_TRUE (driver.drag (*knob, centreOf (*knob), centreOf (*knob).translated (0, -30))) << knob->getName();
            EXPECT_GT (knob->getParameter()->getValue(), before) << knob->getName();
        }
        screenshot ("knobs");

        // The sensitivity: typed to its top, shown whole.
        auto& field = e.sensitivityValue.getTextField();
        ASSERT_TRUE (driver.doubleClick (e.sensitivityValue, e.sensitivityValue.getTextArea().getCentre(), [&]
                                         { return field.isVisible() && field.hasKeyboardFocus (false); }));
        ASSERT_TRUE (driver.type ("100", [&]
                                  { return field.getText() == "100"; }));
        ASSERT_TRUE (driver.key ("Return", [&]
                                 { return ! field.isVisible(); }));
        EXPECT_EQ (processor->sensitivity->get(), 1.0f);
        screenshot ("sensitivity-100");

        // Tooltips on: the power button's shows inside the editor.
        if (! e.tooltipToggleButton.getToggleState())
        {
            ASSERT_TRUE (driver.click (e.tooltipToggleButton, centreOf (e.tooltipToggleButton)));
            ASSERT_TRUE (driver.waitFor ([&]
                                         { return e.tooltipToggleButton.getToggleState(); }));
        }
        auto* bypassTooltip = e.tooltips[0];
        ASSERT_TRUE (driver.moveTo (e.bypassButton, centreOf (e.bypassButton)));
        EXPECT_TRUE (driver.waitFor ([&]
                                     { return bypassTooltip->isVisible() && bypassTooltip->getAlpha() == 1.0f; }));
        EXPECT_TRUE (e.getLocalBounds().contains (bypassTooltip->getBounds()));
        screenshot ("tooltip-bypass");
        ASSERT_TRUE (driver.click (e.tooltipToggleButton, centreOf (e.tooltipToggleButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return ! e.tooltipToggleButton.getToggleState(); }));

        // Save as a new user preset, turn a knob, overwrite it.
        auto& dialog = *e.savePresetDialog;
        const juce::String name ("My Voice " + juce::String (percent));
        auto save = [&] (const juce::String& typed)
        {
            ASSERT_TRUE (driver.click (e.presetSaveButton, centreOf (e.presetSaveButton)));
            ASSERT_TRUE (driver.waitFor ([&]
                                         { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); }));
            if (typed.isNotEmpty())
            {
                ASSERT_TRUE (driver.type (typed, [&]
                                          { return dialog.nameEditor.getText() == typed; }));
            }
            screenshot ("save-dialog");
            ASSERT_TRUE (driver.key ("Return", [&]
                                     { return ! dialog.isVisible(); }));
        };
        save (name);
        EXPECT_EQ (manager.getCurrentPreset().name, name);
        ASSERT_TRUE (driver.drag (e.speedKnob, centreOf (e.speedKnob), centreOf (e.speedKnob).translated (0, 20)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.presetName.getShownText() == name + " *"; }))
            << e.presetName.getShownText();
        screenshot ("modified");
        save ({});
        EXPECT_FALSE (manager.isModified());
        EXPECT_EQ (manager.getCurrentPreset().name, name);

        // The next preset button, then undo and redo with the header's buttons.
        ASSERT_TRUE (driver.click (e.presetNextButton, centreOf (e.presetNextButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return manager.getCurrentPreset().name != name; }));
        screenshot ("next-preset");
        ASSERT_TRUE (driver.click (e.undoButton, centreOf (e.undoButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return manager.getCurrentPreset().name == name; }));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.redoButton.isEnabled(); }));
        ASSERT_TRUE (driver.click (e.redoButton, centreOf (e.redoButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return manager.getCurrentPreset().name != name; }));
        ASSERT_TRUE (driver.click (e.undoButton, centreOf (e.undoButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return manager.getCurrentPreset().name == name; }));
        screenshot ("undo-redo");

        // The browser: the preset's trash button, the delete dialog, delete.
        auto& browser = *e.presetBrowser;
        ASSERT_TRUE (driver.click (e.presetName, centreOf (e.presetName)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return browser.isVisible(); }));
        auto* row = browser.findItem (manager.getCurrentPreset().id);
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (driver.moveTo (*row, centreOf (*row)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return row->trashButton != nullptr && row->trashButton->isVisible(); }));
        screenshot ("browser");
        ASSERT_TRUE (driver.click (*row->trashButton, centreOf (*row->trashButton)));
        auto& confirm = *e.deletePresetDialog;
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return confirm.isVisible(); }));
        screenshot ("delete-dialog");
        ASSERT_EQ (confirm.getButtons().size(), 2);
        ASSERT_TRUE (driver.click (*confirm.getButtons()[1], centreOf (*confirm.getButtons()[1])));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return ! confirm.isVisible() && manager.findPreset ({}, name).id == 0; }));

        // Power off and on.
        ASSERT_TRUE (driver.click (e.bypassButton, centreOf (e.bypassButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.bypassImage.isVisible() && e.bypassImage.getAlpha() == 1.0f; }));
        screenshot ("off");
        ASSERT_TRUE (driver.click (e.bypassButton, centreOf (e.bypassButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return processor->globalEnable->get(); }));
        screenshot ("on");
    }
}
