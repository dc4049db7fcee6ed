// The tone editor as a user meets it: the plug-in's own editor in a real window on an X server,
// driven by real pointer and key events from xdotool, with a screenshot of the X screen after
// each step under <build>/renders. Skips, saying why, where no X server can be used.

#include "CaretOnScreen.h"
#include "ComponentSnapshot.h"
#include "ValueBoxChecks.h"
#include "XEventDriver.h"

#include <editor/ResizableEditor.h>
#include <presets/PresetManager.h>
#include <processor/SettingsFile.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tone/editor/QeloToneAudioProcessorEditor.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>

#include <gtest/gtest.h>

namespace
{
using qelo::test::XEventDriver;

// Drives the tone editor through real X pointer and key events and checks each step against the
// processor's parameters, the preset manager and the editor's own components. Every test sets the
// FirstRun setting to false and builds a fresh processor and editor. It then waits on XEventDriver
// predicates until the event has taken effect before asserting on the result. UserPath and
// ScaledToneEditor both frame the editor's window on the X screen and save a screenshot after a
// step; ScaledToneEditor also applies a uiScale and numbers its steps. focusValueBox and hzOf give
// the tests a slider's focused value field and a high-pass knob value in hertz.
class UserPath
{
public:
    UserPath (juce::Component& window, XEventDriver& d)
        : wrapper (window)
        , driver (d)
    {
    }

    /** Lets what fades settle and the window paint what changed, then saves the screen under it. */
    void screenshot (const juce::String& step)
    {
        // Failures here are expectations, not assertions, so a slow fade or repaint still yields
        // an image; the step name streamed after each one says which screenshot it was.
        EXPECT_TRUE (driver.waitUntilStill()) << step;
        EXPECT_TRUE (driver.showPendingRepaints()) << step;
        // The window's origin in screen coordinates, so the grabbed rectangle covers exactly the
        // wrapper's width and height and nothing else on the X screen.
        const auto topLeft = driver.screenPoint (wrapper, {});
        const auto image = XEventDriver::grabScreen ({ topLeft.x, topLeft.y, wrapper.getWidth(), wrapper.getHeight() });
        EXPECT_TRUE (image.isValid()) << step;
        qelo::test::saveRender (image, "tone-editor-x-" + step);
    }

private:
    juce::Component& wrapper;
    XEventDriver& driver;
};

// Turns a normalised knob position into hertz: the mapper reshapes the knob value against the
// cutoff parameter, jlimit clamps the result to 0..1, and the cutoff's own range converts that to
// a frequency.
double hzOf (tqfx::ParamMapper& mapper, juce::AudioParameterFloat& cutoff, float knob)
{
    return cutoff.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, mapper.mapValue (knob, &cutoff)));
}

/** Presses the slider's handle, which shows its value box while pressed and for a while after,
    holds the box up until the click into its field arrives, however long that takes, and clicks
    there: the field then has the keyboard focus. */
testing::AssertionResult focusValueBox (XEventDriver& driver, SpriteLinearSlider& slider)
{
    // The slider's value editor is dereferenced without a null check, so this helper suits only
    // sliders that have a value box.
    auto& box = *slider.getValueEditor();
    auto& field = box.getValueText();
    if (! driver.click (slider, slider.getThumbBounds().getCentre().roundToInt()))
        return testing::AssertionFailure() << "no click on " << slider.getName();
    if (! box.isVisible())
        return testing::AssertionFailure() << slider.getName() << " showed no value box";
    // Shown again after the press so the box stays up for the second click, however long the
    // driver takes to deliver it.
    box.show();
    if (! driver.click (field, field.getLocalBounds().getCentre()))
        return testing::AssertionFailure() << "no click into the value box of " << slider.getName();
    // Focus comes from the click's event arriving, not from the click call returning, so it is
    // polled until the field holds it.
    if (! driver.waitFor ([&]
                          { return field.hasKeyboardFocus (false); }))
        return testing::AssertionFailure() << "the value box of " << slider.getName() << " took no focus";
    return testing::AssertionSuccess();
}
} // namespace

// One user path at the default scale: drag a curve point, undo it, step the mode forward, then
// type a high-pass cutoff, with a screenshot after each step.
TEST (ToneEditorRealInput, DragUndoModeArrowAndTypedHighPass)
{
    QELO_REQUIRE_X_EVENTS();
    // FirstRun set to false, and uiScale removed so the editor opens at its default scale whatever
    // an earlier test left in the settings file, which lives beyond one test.
    SettingsFile::getInstance()->setValue ("FirstRun", false);
    SettingsFile::getInstance()->removeValue ("uiScale");

    QeloToneAudioProcessor processor;
    processor.initialise();
    std::unique_ptr<juce::AudioProcessorEditor> wrapper (processor.createEditor());
    // A reference dynamic_cast throws std::bad_cast if the editor is not this wrapper type, so a
    // wrong type ends the test rather than dereferencing garbage.
    auto& editor = *dynamic_cast<ResizableEditor<QeloToneAudioProcessorEditor>&> (*wrapper).content;

    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());
    UserPath path (*wrapper, driver);
    path.screenshot ("0-open");

    // 1. The mid point of the curve, 15 pixels right (half the frequency knob) and 19 up (+6 dB).
    ASSERT_TRUE (driver.drag (editor.eqCurveView, { 173, 51 }, { 188, 32 }));
    // The 15 pixel and 19 pixel moves are expected to land both normalised parameters at 0.5,
    // within 0.01.
    EXPECT_NEAR (processor.toneMidFreq->get(), 0.5f, 0.01f);
    EXPECT_NEAR (processor.toneMid->get(), 0.5f, 0.01f);
    // A single undo entry proves that one drag of a curve point records both parameters as one
    // action.
    EXPECT_EQ (editor.undoManager.getUndoDescriptions(), juce::StringArray { "Drag EQ point Tone Mid Freq / Tone Mid" });
    path.screenshot ("1-mid-point-dragged");

    // 2. Undo with the header's button.
    ASSERT_TRUE (driver.click (editor.undoButton, editor.undoButton.getLocalBounds().getCentre()));
    // The header's undo acts after the click is processed, so the test waits until Tone Mid is
    // back at exactly 0; the frequency is then expected at 0 as well.
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return processor.toneMid->get() == 0.0f; }));
    EXPECT_EQ (processor.toneMidFreq->get(), 0.0f);
    path.screenshot ("2-undone");

    // 3. The next-mode arrow.
    const auto arrow = editor.nextModeButton.getInsets().subtractedFrom (editor.nextModeButton.getLocalBounds());
    ASSERT_TRUE (driver.click (editor.nextModeButton, arrow.getCentre()));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return processor.modeParameter->getIndex() == 1; }));
    // The icon's fade is waited out before its alpha is checked, because the mode index changes
    // before the animation ends.
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return ! juce::Desktop::getInstance().getAnimator().isAnimating (editor.modeIcons[1]); }));
    EXPECT_EQ (editor.modeIcons[1]->getAlpha(), 1.0f);
    path.screenshot ("3-next-mode");

    // 4. 500 typed into the high-pass box.
    ASSERT_TRUE (focusValueBox (driver, editor.hpfSlider));
    auto& field = editor.hpfSlider.getValueEditor()->getValueText();
    // Each key or type call passes a predicate that must become true, so the next step starts only
    // once the field shows the selection or text.
    ASSERT_TRUE (driver.key ("ctrl+a", [&]
                             { return field.getHighlightedRegion().getLength() == field.getTotalNumChars(); }));
    ASSERT_TRUE (driver.type ("500", [&]
                              { return field.getText() == "500"; }));
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! field.hasKeyboardFocus (false); }));
    // The committed knob value, converted by hzOf, must come to 500 Hz within 0.5 Hz.
    EXPECT_NEAR (hzOf (*processor.toneHPFParamMapper, *processor.tonePreHPF->cutoff, processor.toneHPF->get()), 500.0, 0.5);
    // Once committed, the field shows the value reformatted with its unit.
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return field.getText() == "500Hz"; }))
        << field.getText();
    path.screenshot ("4-high-pass-500");
}

namespace
{
/** The tone editor at a scale in a window of its own, with a screenshot of it after each step
    under <build>/renders/tone-editor-x/<percent>. */
struct ScaledToneEditor
{
    // Writes the uiScale setting before the editor exists, then makes the editor and applies the
    // scale to the new wrapper. At 150 the screenshots go under tone-editor-x/150/.
    ScaledToneEditor (QeloToneAudioProcessor& p, int percent)
        : processor (p)
        , folder ("tone-editor-x/" + juce::String (percent) + "/")
    {
        SettingsFile::getInstance()->setValue ("uiScale", percent);
        wrapper.reset (dynamic_cast<Wrapper*> (processor.createEditor()));
        wrapper->applyUiScale();
        driver = std::make_unique<XEventDriver> (*wrapper, juce::Point<int> { 20, 20 });
    }

    // Back to the default scale however the test ends: the settings file outlives the test.
    ~ScaledToneEditor() { SettingsFile::getInstance()->removeValue ("uiScale"); }

    // The editor inside the resizable wrapper; valid while wrapper lives.
    QeloToneAudioProcessorEditor& editor() { return *wrapper->content; }

    void screenshot (const juce::String& step)
    {
        EXPECT_TRUE (driver->waitUntilStill()) << step;
        EXPECT_TRUE (driver->showPendingRepaints()) << step;
        const auto topLeft = driver->screenPoint (*wrapper, {});
        const auto image = XEventDriver::grabScreen ({ topLeft.x, topLeft.y, wrapper->getWidth(), wrapper->getHeight() });
        EXPECT_TRUE (image.isValid()) << step;
        // Steps are numbered from 1 and padded to two digits, so at 150 percent the first call
        // saves tone-editor-x/150/01-open and the next 02-trims, keeping files in step order.
        qelo::test::saveRender (image, folder + juce::String (++steps).paddedLeft ('0', 2) + "-" + step);
    }

    using Wrapper = ResizableEditor<QeloToneAudioProcessorEditor>;
    QeloToneAudioProcessor& processor;
    juce::String folder;
    // Incremented before use, so the first saved step is 1.
    int steps = 0;
    std::unique_ptr<Wrapper> wrapper;
    // Members are destroyed in reverse order, so the driver goes before the window it drives. The
    // destructor body runs first, while both still exist.
    std::unique_ptr<XEventDriver> driver;
};

// Centre in the component's own coordinates, the form every driver call here takes.
juce::Point<int> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre(); }

// The -100 dB floor keeps a gain of 0 finite. A gain of about 0.708 gives about -3 dB.
float decibelsOf (juce::AudioParameterFloat& gain) { return juce::Decibels::gainToDecibels (gain.get(), -100.0f); }
} // namespace

TEST (ToneEditorRealInput, EveryControlPresetsUndoAndPowerAtEachScale)
{
    QELO_REQUIRE_X_EVENTS();
    SettingsFile::getInstance()->setValue ("FirstRun", false);

    // Each scale gets a fresh processor and editor. SCOPED_TRACE adds the percent to any failure
    // in the pass.
    for (const auto percent : { 100, 150, 200 })
    {
        SCOPED_TRACE (percent);
        QeloToneAudioProcessor processor;
        processor.initialise();
        auto& presets = processor.getPresetManager();
        ScaledToneEditor shown (processor, percent);
        ASSERT_TRUE (shown.driver->isReady());
        // The window scales from a 420 pixel width: 420 at 100 percent, 630 at 150 and 840 at 200.
        ASSERT_EQ (shown.wrapper->getWidth(), 420 * percent / 100);
        auto& e = shown.editor();
        auto& driver = *shown.driver;
        shown.screenshot ("open");

        // The trims: the input knob dragged up, then -3 typed into its box; "nan" typed into the
        // output box changes nothing.
        ASSERT_TRUE (driver.drag (e.inputKnob, centreOf (e.inputKnob), centreOf (e.inputKnob).translated (0, -20)));
        // A 20 pixel drag upward must lift the input gain above unity.
        EXPECT_GT (processor.inputGainParameter->get(), 1.0f);
        ASSERT_TRUE (driver.click (e.inputGainEditor, centreOf (e.inputGainEditor)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.inputGainEditor.hasKeyboardFocus (false); }));
        ASSERT_TRUE (driver.key ("ctrl+a", [&]
                                 { return e.inputGainEditor.getHighlightedRegion().getLength() == e.inputGainEditor.getTotalNumChars(); }));
        ASSERT_TRUE (driver.type ("-3", [&]
                                  { return e.inputGainEditor.getText() == "-3"; }));
        // Return commits the typed value, and the field redraws it as "-3.0dB", which is what the
        // predicate waits for.
        ASSERT_TRUE (driver.key ("Return", [&]
                                 { return e.inputGainEditor.getText() == "-3.0dB"; }))
            << e.inputGainEditor.getText();
        EXPECT_NEAR (decibelsOf (*processor.inputGainParameter), -3.0f, 0.01f);
        const auto outputBefore = processor.outputGainParameter->get();
        ASSERT_TRUE (driver.click (e.outputGainEditor, centreOf (e.outputGainEditor)));
        // The output field's focus is not awaited after the click; the ctrl+a predicate can only
        // succeed once the field has taken the keys.
        ASSERT_TRUE (driver.key ("ctrl+a", [&]
                                 { return e.outputGainEditor.getHighlightedRegion().getLength() == e.outputGainEditor.getTotalNumChars(); }));
        ASSERT_TRUE (driver.type ("nan", [&]
                                  { return e.outputGainEditor.getText() == "nan"; }));
        // Closing is judged by lost focus rather than by text, since the rejected entry's shown
        // text is not checked.
        ASSERT_TRUE (driver.key ("Return", [&]
                                 { return ! e.outputGainEditor.hasKeyboardFocus (false); }));
        // Compared exactly: "nan" must leave the stored gain bit for bit as it was.
        EXPECT_EQ (processor.outputGainParameter->get(), outputBefore);
        shown.screenshot ("trims");

        // The mode arrows and a selector.
        const auto arrow = e.nextModeButton.getInsets().subtractedFrom (e.nextModeButton.getLocalBounds());
        ASSERT_TRUE (driver.click (e.nextModeButton, arrow.getCentre()));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return processor.modeParameter->getIndex() == 1; }));
        // The selector sets the mode directly, here from 1 to 3, with no stepping.
        ASSERT_TRUE (driver.click (*e.modeSelectors[3], centreOf (*e.modeSelectors[3])));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return processor.modeParameter->getIndex() == 3; }));

        // The faders and the filter handles, each showing its value box while it moves.
        for (auto* fader : { &e.eqSlider[0], &e.eqSlider[1], &e.eqSlider[2], &e.airSlider })
        {
            // Normalised values, so the check works for every fader whatever its range.
            const auto before = fader->getParameter()->getValue();
            const auto thumb = fader->getThumbBounds().getCentre().roundToInt();
            ASSERT_TRUE (driver.drag (*fader, thumb, thumb.translated (0, -25))) << fader->getName();
            EXPECT_GT (fader->getParameter()->getValue(), before) << fader->getName();
        }
        shown.screenshot ("faders");
        // The high-pass handle is dragged 40 pixels right and the low-pass handle 40 left; only a
        // change is required, not its direction.
        for (auto [slider, dx] : { std::pair<SpriteHorizontalSlider*, int> { &e.hpfSlider, 40 }, { &e.lpfSlider, -40 } })
        {
            const auto before = slider->getParameter()->getValue();
            const auto thumb = slider->getThumbBounds().getCentre().roundToInt();
            ASSERT_TRUE (driver.drag (*slider, thumb, thumb.translated (dx, 0))) << slider->getName();
            EXPECT_NE (slider->getParameter()->getValue(), before) << slider->getName();
        }
        shown.screenshot ("filters");

        // A curve point, then the analyser off and on.
        const auto low = e.eqCurveView.getPointPosition (0).roundToInt();
        ASSERT_TRUE (driver.drag (e.eqCurveView, low, low.translated (10, -15)));
        shown.screenshot ("curve-point");

        // The low fader's value box, which the point shows too, covers the analyser button until
        // it fades 1.5 s after the release.
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return ! e.eqSlider[0].getValueEditor()->isVisible(); }));
        // The first click must hide the analyser and the second show it again, so the analyser
        // starts out shown.
        for (const auto on : { false, true })
        {
            ASSERT_TRUE (driver.click (e.eqFFTDisplayButton, centreOf (e.eqFFTDisplayButton)));
            ASSERT_TRUE (driver.waitFor ([&]
                                         { return e.eqFFTDisplayComponent.isVisible() == on; }));
        }

        // Tooltips on: the power button's and the output's show whole, inside the editor.
        ASSERT_TRUE (driver.click (e.tooltipToggleButton, centreOf (e.tooltipToggleButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.tooltipToggleButton.getToggleState(); }));
        // Each target is paired with its tooltip's index in e.tooltips. The tooltip must be
        // visible, fully faded in and wholly inside the editor's bounds.
        for (auto [target, index] : { std::pair<juce::Component*, int> { &e.bypassButton, 0 }, { &e.outputKnob, 6 } })
        {
            auto* tooltip = e.tooltips[index];
            ASSERT_TRUE (driver.moveTo (*target, centreOf (*target)));
            EXPECT_TRUE (driver.waitFor ([&]
                                         { return tooltip->isVisible() && tooltip->getAlpha() == 1.0f; }))
                << tooltip->getImageName();
            EXPECT_TRUE (e.getLocalBounds().contains (tooltip->getBounds()));
            shown.screenshot (tooltip->getImageName());
        }
        // Tooltips are toggled off again so they cannot cover controls in the later steps.
        ASSERT_TRUE (driver.click (e.tooltipToggleButton, centreOf (e.tooltipToggleButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return ! e.tooltipToggleButton.getToggleState(); }));

        // Save as a new user preset, move a fader, then overwrite it.
        auto& dialog = *e.savePresetDialog;
        const juce::String name ("My Voice");
        // Opens the save dialog, waits until its name field has focus, types the name if one is
        // given, then presses Return and waits for the dialog to close. An empty argument keeps
        // whatever name the dialog offers.
        auto save = [&] (const juce::String& typed)
        {
            ASSERT_TRUE (driver.click (e.presetSaveButton, centreOf (e.presetSaveButton)));
            ASSERT_TRUE (driver.waitFor ([&]
                                         { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); }));
            if (typed.isNotEmpty())
            {
                ASSERT_TRUE (driver.type (typed, [&]
                                          { return dialog.nameEditor.getText() == typed; }))
                    << dialog.nameEditor.getText();
            }
            shown.screenshot ("save-dialog");
            ASSERT_TRUE (driver.key ("Return", [&]
                                     { return ! dialog.isVisible(); }));
        };
        save (name);
        EXPECT_EQ (presets.getCurrentPreset().name, name);
        EXPECT_EQ (e.presetName.getShownText(), name);
        const auto thumb = e.eqSlider[0].getThumbBounds().getCentre().roundToInt();
        // A 30 pixel drag down on the low fader marks the saved preset modified.
        ASSERT_TRUE (driver.drag (e.eqSlider[0], thumb, thumb.translated (0, 30)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.presetName.getShownText() == "My V... *"; })) // the mark needs room before the chevron
            << e.presetName.getShownText();
        shown.screenshot ("modified");
        save ({}); // the dialog offers the user preset's own name: overwrite
        EXPECT_FALSE (presets.isModified());
        // The preset found by name is still the current one, so the second save overwrote it
        // rather than adding a copy.
        EXPECT_EQ (presets.findPreset ({}, name).id, presets.getCurrentPreset().id);

        // Undo and redo with the header's buttons.
        const auto low0 = processor.toneLow->get();
        // The buttons are awaited as enabled, since a click on a disabled button would be dropped
        // silently.
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.undoButton.isEnabled(); }));
        ASSERT_TRUE (driver.click (e.undoButton, centreOf (e.undoButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return processor.toneLow->get() != low0; }));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.redoButton.isEnabled(); }));
        ASSERT_TRUE (driver.click (e.redoButton, centreOf (e.redoButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return processor.toneLow->get() == low0; }));
        shown.screenshot ("undo-redo");

        // The browser: the preset's row, its trash button, the delete dialog, delete. The browser
        // makes its rows anew whenever the preset list changes, so the row is looked up each time.
        auto& browser = *e.presetBrowser;
        ASSERT_TRUE (driver.click (e.presetName, centreOf (e.presetName)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return browser.isVisible(); }));
        const auto mine = presets.getCurrentPreset().id;
        // Gives the preset's trash button only while its row exists, has one and shows it, and
        // null otherwise; hovering the row is what brings it up.
        const auto trashOf = [&]() -> juce::Component*
        {
            auto* row = browser.findItem (mine);
            return row != nullptr && row->trashButton != nullptr && row->trashButton->isVisible() ? row->trashButton.get() : nullptr;
        };
        auto* row = browser.findItem (mine);
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (driver.moveTo (*row, centreOf (*row)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return trashOf() != nullptr; }));
        shown.screenshot ("browser");
        auto* trash = trashOf();
        ASSERT_NE (trash, nullptr);
        ASSERT_TRUE (driver.click (*trash, centreOf (*trash)));
        auto& confirm = *e.deletePresetDialog;
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return confirm.isVisible() && ! browser.isVisible(); }));
        shown.screenshot ("delete-dialog");
        // Two buttons are asserted first so that index 1, taken as the delete button, is in range.
        ASSERT_EQ (confirm.getButtons().size(), 2);
        auto& deleteButton = *confirm.getButtons()[1];
        ASSERT_TRUE (driver.click (deleteButton, centreOf (deleteButton)));
        // The test reads an id of 0 from findPreset as no preset of that name left.
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return ! confirm.isVisible() && presets.findPreset ({}, name).id == 0; }));
        shown.screenshot ("deleted");

        // Power off and on.
        ASSERT_TRUE (driver.click (e.bypassButton, centreOf (e.bypassButton)));
        // Power off counts as done once the flag is set and the off overlay has fully faded in.
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return e.poweredOff && e.screenModOff.getAlpha() == 1.0f; }));
        shown.screenshot ("off");
        ASSERT_TRUE (driver.click (e.bypassButton, centreOf (e.bypassButton)));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return ! e.poweredOff; }));
        shown.screenshot ("on");
    }
}

// At 100 and 200 percent, each field opened with its text all selected, and one after typing, is
// handed to expectCaretClearOnScreen for a check of its caret against the text on screen.
TEST (ToneEditorRealInput, TheCaretOfAFieldOpenedWithItsTextSelectedLeavesTheTextWhole)
{
    QELO_REQUIRE_X_EVENTS();
    SettingsFile::getInstance()->setValue ("FirstRun", false);

    for (const auto percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        QeloToneAudioProcessor processor;
        processor.initialise();
        ScaledToneEditor shown (processor, percent);
        ASSERT_TRUE (shown.driver->isReady());
        auto& e = shown.editor();
        auto& driver = *shown.driver;

        // The field's caret against its text on screen, with all of it selected and once typed
        // into; screenshots under <build>/renders/tone-editor-x/caret/<percent>.
        const auto check = [&] (EditableParamValue& field, const juce::String& name)
        {
            SCOPED_TRACE (name);
            // Renders are grouped by percent and then by field name, for example
            // tone-editor-x/caret/200/input.
            uitest::expectCaretClearOnScreen (driver, field, percent, "tone-editor-x/caret/" + juce::String (percent) + "/" + name);
        };
        const auto selectAll = [&] (EditableParamValue& field)
        {
            ASSERT_TRUE (driver.key ("ctrl+a", [&]
                                     { return field.getHighlightedRegion().getLength() == field.getTotalNumChars(); }));
        };
        const auto close = [&] (EditableParamValue& field)
        {
            EXPECT_TRUE (driver.key ("Return", [&]
                                     { return ! field.hasKeyboardFocus (false); }));
        };

        // The trim boxes, the output at silence.
        processor.outputGainParameter->setValueNotifyingHost (0.0f);
        for (auto [field, name] : { std::pair<EditableParamValue*, const char*> { &e.inputGainEditor, "input" }, { &e.outputGainEditor, "output-silent" } })
        {
            ASSERT_TRUE (driver.click (*field, centreOf (*field)));
            ASSERT_TRUE (driver.waitFor ([&]
                                         { return field->hasKeyboardFocus (false); }));
            selectAll (*field);
            check (*field, name);
            close (*field);
        }
        // The input field was closed in the loop, so it is clicked and selected again before -12
        // is typed.
        ASSERT_TRUE (driver.click (e.inputGainEditor, centreOf (e.inputGainEditor)));
        selectAll (e.inputGainEditor);
        ASSERT_TRUE (driver.type ("-12", [&]
                                  { return e.inputGainEditor.getText() == "-12"; }));
        check (e.inputGainEditor, "input-typed");
        close (e.inputGainEditor);

        // The value boxes of a fader at its top ("+100%" fills the box) and of the high-pass
        // handle.
        processor.toneMid->setValueNotifyingHost (1.0f);
        for (auto [slider, name] : { std::pair<SpriteLinearSlider*, const char*> { &e.eqSlider[1], "mid-fader" }, { &e.hpfSlider, "high-pass" } })
        {
            // The value boxes only appear on a press, so focusValueBox opens and focuses each one
            // before its text is selected.
            ASSERT_TRUE (focusValueBox (driver, *slider));
            auto& field = slider->getValueEditor()->getValueText();
            selectAll (field);
            check (field, name);
            close (field);
        }
    }
}
