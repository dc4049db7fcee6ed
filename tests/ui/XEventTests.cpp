// The kit as a user meets it: a real window on an X server, driven by real pointer and key events
// from xdotool. Each test skips, saying why, where no X server can be used.

#include "TestHelpers.h"
#include "UiTestSupport.h"
#include "XEventDriver.h"

#include <editor/QeloLookAndFeel.h>
#include <ui/PopUpModal.h>
#include <ui/SpriteKnob.h>
#include <ui/Tooltip.h>

#include <gtest/gtest.h>

namespace
{
using qelo::test::XEventDriver;
using uitest::GestureLog;
using uitest::UiTestProcessor;

/** A small editor: a knob on the gain with its value pop-up, a knob on the tone, and a field that
    shows the frequency the tone maps onto. */
struct KitWindow : juce::Component
{
    KitWindow()
    {
        setLookAndFeel (&lookAndFeel);
        setSize (400, 300);
        setWantsKeyboardFocus (true);

        gainKnob.setSprite ("trim");
        gainKnob.setTopLeftPosition (20, 20);
        addAndMakeVisible (gainKnob);
        gainKnob.setParameter (processor.gain, &undo);
        gainKnob.createValueEditor (60, 16, "value-editor");

        toneKnob.setSprite ("trim");
        toneKnob.setTopLeftPosition (20, 120);
        addAndMakeVisible (toneKnob);
        toneKnob.setParameter (processor.tone, &undo);

        frequencyField.setBounds (60, 123, 80, 18);
        frequencyField.setParameter (processor.tone, &undo);
        frequencyField.setMappedParameter (processor.mapper.get(), processor.node.frequency);
        addAndMakeVisible (frequencyField);

        processor.gain->addListener (&gestures);
    }

    ~KitWindow() override
    {
        processor.gain->removeListener (&gestures);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202124)); }

    QeloLookAndFeel lookAndFeel;
    UiTestProcessor processor;
    juce::UndoManager undo;
    GestureLog gestures;
    SpriteKnob gainKnob, toneKnob;
    EditableParamValue frequencyField;
};

TEST (RealInput, KnobDragIsOneUndoStepAndDoubleClickRestoresTheDefault)
{
    QELO_REQUIRE_X_EVENTS();
    KitWindow window;
    XEventDriver driver (window);
    ASSERT_TRUE (driver.isReady());

    // 45 pixels to the right of 450 for the whole range: +0.1, from 0 dB to +4.8 dB.
    ASSERT_TRUE (driver.drag (window.gainKnob, { 12, 12 }, { 57, 12 }));
    EXPECT_NEAR (window.processor.gain->get(), 4.8f, 1.0e-3f);
    EXPECT_EQ (window.undo.getUndoDescriptions(), juce::StringArray { "Slider change Gain" });
    EXPECT_EQ (window.gestures.events, (std::vector<bool> { true, false }));

    // Its value pop-up showed with the press and waits to fade out.
    auto* popUp = window.gainKnob.getValueEditor();
    EXPECT_TRUE (popUp->isVisible());
    EXPECT_TRUE (popUp->isHideTimerRunning());
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return popUp->getValueText().getText() == "4.8dB"; }));

    ASSERT_TRUE (window.undo.undo());
    EXPECT_FLOAT_EQ (window.processor.gain->get(), 0.0f);
    EXPECT_FLOAT_EQ ((float) window.gainKnob.getValue(), 0.5f);
    ASSERT_TRUE (window.undo.redo());
    EXPECT_NEAR (window.processor.gain->get(), 4.8f, 1.0e-3f);

    ASSERT_TRUE (driver.doubleClick (window.gainKnob, { 12, 12 }, [&]
                                     { return window.processor.gain->get() == 0.0f; }));
    EXPECT_EQ (window.undo.getUndoDescriptions(), (juce::StringArray { "Slider change Gain", "Slider change Gain" }));
    EXPECT_EQ (window.gestures.begins(), window.gestures.ends());
}

TEST (RealInput, TypedFrequencyMovesTheToneKnobThroughTheMapper)
{
    QELO_REQUIRE_X_EVENTS();
    KitWindow window;
    XEventDriver driver (window);
    ASSERT_TRUE (driver.isReady());

    auto& field = window.frequencyField;
    ASSERT_TRUE (driver.click (field, { 20, 9 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return field.hasKeyboardFocus (false); }));

    // Select what it shows, type over it.
    ASSERT_TRUE (driver.key ("ctrl+a", [&]
                             { return field.getHighlightedRegion().getLength() == field.getTotalNumChars(); }));
    ASSERT_TRUE (driver.type ("1000", [&]
                              { return field.getText() == "1000"; }))
        << field.getText();
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! field.hasKeyboardFocus (false); }));

    EXPECT_NEAR (window.processor.node.frequency->get(), 1000.0f, 0.5f);
    EXPECT_FLOAT_EQ ((float) window.toneKnob.getValue(), window.processor.tone->get());
    EXPECT_NE (window.processor.tone->get(), 0.5f);
    EXPECT_EQ (window.undo.getUndoDescriptions(), juce::StringArray { "EditableParamValue change Tone" });
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return field.getText() == "1000Hz"; }))
        << field.getText();

    ASSERT_TRUE (window.undo.undo());
    EXPECT_FLOAT_EQ (window.processor.tone->get(), 0.5f);
    EXPECT_FLOAT_EQ ((float) window.toneKnob.getValue(), 0.5f);
    ASSERT_TRUE (window.undo.redo());
    EXPECT_NEAR (window.processor.node.frequency->get(), 1000.0f, 0.5f);

    // Text that reads as no number leaves the tone where it is.
    const auto tone = window.processor.tone->get();
    ASSERT_TRUE (driver.click (field, { 20, 9 }));
    ASSERT_TRUE (driver.key ("ctrl+a", [&]
                             { return field.getHighlightedRegion().getLength() == field.getTotalNumChars(); }));
    ASSERT_TRUE (driver.type ("nan", [&]
                              { return field.getText() == "nan"; }))
        << field.getText();
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! field.hasKeyboardFocus (false); }));
    EXPECT_EQ (window.processor.tone->get(), tone);
    EXPECT_EQ (window.undo.getUndoDescriptions().size(), 1);

    // Opacity by state: the pointer over the field, and over it while it is disabled.
    field.setStateAlpha (1, 0.8f);
    field.setStateAlpha (3, 0.4f);
    ASSERT_TRUE (driver.moveTo (field, { 30, 9 }));
    EXPECT_EQ (field.getState(), 1);
    field.setEnabled (false);
    ASSERT_TRUE (driver.moveTo (field, { 40, 9 }));
    EXPECT_EQ (field.getState(), 3);
    EXPECT_NEAR (field.getAlpha(), 0.4f, 1.0f / 255.0f);
}

TEST (RealInput, ValuePopUpStaysWhileTypingAndFadesAfterTheFocusLeaves)
{
    QELO_REQUIRE_X_EVENTS();
    KitWindow window;
    XEventDriver driver (window);
    ASSERT_TRUE (driver.isReady());

    auto* popUp = window.gainKnob.getValueEditor();
    ASSERT_TRUE (driver.click (window.gainKnob, { 12, 12 }));
    ASSERT_TRUE (popUp->isVisible());
    EXPECT_TRUE (popUp->isHideTimerRunning());

    // Held up until the click into its field arrives, however long that takes on a busy machine;
    // the hide time comes once the field has the focus.
    popUp->show();
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return popUp->getAlpha() == 1.0f; }));
    auto& field = popUp->getValueText();
    ASSERT_TRUE (driver.click (field, { 20, 9 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return field.hasKeyboardFocus (false); }));
    EXPECT_FALSE (popUp->isHideTimerRunning());

    // The focus keeps it up past its hide time.
    popUp->startHideTimer();
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return ! popUp->isHideTimerRunning(); }));
    driver.waitFor ([]
                    { return false; },
                    ValueEditor::fadeMilliseconds + 100);
    EXPECT_TRUE (popUp->isVisible());
    EXPECT_EQ (popUp->getAlpha(), 1.0f);

    ASSERT_TRUE (driver.key ("ctrl+a", [&]
                             { return field.getHighlightedRegion().getLength() == field.getTotalNumChars(); }));
    ASSERT_TRUE (driver.type ("-3", [&]
                              { return field.getText() == "-3"; }))
        << field.getText();
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! field.hasKeyboardFocus (false); }));
    EXPECT_FLOAT_EQ (window.processor.gain->get(), -3.0f);
    EXPECT_TRUE (popUp->isHideTimerRunning());
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return ! popUp->isVisible(); }));
}

//==============================================================================
/** Two tooltips over a target with a child, and a disabled target. */
struct TooltipWindow : juce::Component
{
    TooltipWindow()
    {
        setSize (400, 300);
        target.setBounds (20, 20, 100, 60);
        child.setBounds (10, 10, 40, 20);
        target.addAndMakeVisible (child);
        addAndMakeVisible (target);
        disabledTarget.setBounds (20, 200, 100, 60);
        disabledTarget.setEnabled (false);
        addAndMakeVisible (disabledTarget);

        for (auto* t : { &tooltip, &disabledTooltip })
        {
            t->setImage ("tooltip-air");
            t->setTopLeftPosition (120, 100);
            addChildComponent (t);
        }
        tooltip.attachTo (&target);
        disabledTooltip.attachTo (&disabledTarget);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::Component target, child, disabledTarget;
    Tooltip tooltip, disabledTooltip;
};

bool settledAt (Tooltip& t, float alpha)
{
    return t.getAlpha() == alpha && ! juce::Desktop::getInstance().getAnimator().isAnimating (&t);
}

TEST (RealInput, TooltipsFadeWithThePointer)
{
    QELO_REQUIRE_X_EVENTS();
    TooltipWindow window;
    XEventDriver driver (window);
    ASSERT_TRUE (driver.isReady());

    // Into a child of the target: the tooltip fades in; out again: it fades to nothing but stays.
    ASSERT_TRUE (driver.moveTo (window.child, { 5, 5 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return settledAt (window.tooltip, 1.0f); }));
    ASSERT_TRUE (driver.moveTo (window, { 300, 20 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return settledAt (window.tooltip, 0.0f); }));
    EXPECT_TRUE (window.tooltip.isVisible());

    // A disabled target shows its tooltip only when told to.
    ASSERT_TRUE (driver.moveTo (window.disabledTarget, { 50, 30 }));
    driver.waitFor ([]
                    { return false; },
                    300);
    EXPECT_FALSE (window.disabledTooltip.isVisible());
    ASSERT_TRUE (driver.moveTo (window, { 300, 20 }));
    window.disabledTooltip.showForDisabledTargets = true;
    ASSERT_TRUE (driver.moveTo (window.disabledTarget, { 50, 30 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return settledAt (window.disabledTooltip, 1.0f); }));

    // Tooltips switched off show nothing; switched on with the pointer resting on the target,
    // the tooltip fades in.
    window.tooltip.setEnabled (false);
    ASSERT_TRUE (driver.moveTo (window.target, { 80, 40 }));
    driver.waitFor ([]
                    { return false; },
                    300);
    EXPECT_EQ (window.tooltip.getAlpha(), 0.0f);
    window.tooltip.setEnabled (true);
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return settledAt (window.tooltip, 1.0f); }));
}

TEST (RealInput, PopUpReportsClicksOutsideItsPanelOnly)
{
    QELO_REQUIRE_X_EVENTS();
    juce::Component editor;
    editor.setSize (400, 300);
    PopUpModal popUp;
    popUp.setBounds (editor.getLocalBounds());
    popUp.panel.setBounds (100, 80, 200, 120);
    editor.addAndMakeVisible (popUp);

    int outsideClicks = 0;
    popUp.onOutsideClick = [&]
    { ++outsideClicks; };

    XEventDriver driver (editor);
    ASSERT_TRUE (driver.isReady());

    ASSERT_TRUE (driver.click (popUp.panel, { 150, 100 }));
    driver.waitFor ([]
                    { return false; },
                    100);
    EXPECT_EQ (outsideClicks, 0);

    ASSERT_TRUE (driver.click (popUp, { 30, 30 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return outsideClicks == 1; }));
    driver.waitFor ([]
                    { return false; },
                    100);
    EXPECT_EQ (outsideClicks, 1);
}
} // namespace
