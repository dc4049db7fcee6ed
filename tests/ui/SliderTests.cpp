/*
 * Checks parameter-bound sliders. For a SpriteKnob, it checks that the frame row follows value and
 * inversion, that a drag or a double-click becomes one undo transaction inside host gestures, and
 * that host automation from another thread reaches both knob and value field without allocating
 * there or adding undo steps. It also checks that updates posted to destroyed sliders are dropped.
 * Then it checks the geometry, drag rules and hit testing of the linear sprite sliders. The
 * BoundKnob fixture logs begin and end gestures on the gain parameter and binds a trim knob to it
 * with an undo manager before each test.
 */
#include "TestHelpers.h"
#include "UiTestSupport.h"

#include <editor/QeloLookAndFeel.h>
#include <ui/EditableParamValue.h>
#include <ui/SpriteHorizontalSlider.h>
#include <ui/SpriteKnob.h>
#include <ui/SpriteVerticalSlider.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
using uitest::dragWithEvents;
using uitest::GestureLog;
using uitest::mouseEvent;
using uitest::UiTestProcessor;

/** A trim knob bound to the gain parameter with an undo manager, and a log of its gestures. */
struct BoundKnob : testing::Test
{
    BoundKnob()
    {
        // Added before the knob is bound, so every gesture the knob starts is logged. The
        // destructor removes it before any member is destroyed.
        processor.gain->addListener (&gestures);
        knob.setSprite ("trim");
        knob.setParameter (processor.gain, &undo);
        qelo::test::pumpMessages (1); // the binding's asynchronous value notice
    }

    ~BoundKnob() override { processor.gain->removeListener (&gestures); }

    float gain() const { return processor.gain->get(); }

    // Declared first, so the processor is built before and destroyed after the listener, undo
    // manager and knob that refer to its parameter.
    UiTestProcessor processor;
    GestureLog gestures;
    juce::UndoManager undo;
    SpriteKnob knob;
};

TEST (SpriteKnob, RowFollowsTheValueAndInversion)
{
    struct Case
    {
        double value;
        bool inverted;
        int row;
    };
    // The row is the value times 127, rounded, and inverted counts from 127 down: 0.5 gives 64 or
    // 63.
    const Case cases[] = { { 0.0, false, 0 }, { 0.5, false, 64 }, { 1.0, false, 127 }, { 0.0, true, 127 }, { 0.5, true, 63 }, { 1.0, true, 0 } };

    for (const auto& c : cases)
    {
        // As the layouts set a knob up: sprite, then inversion, then the parameter.
        UiTestProcessor processor;
        juce::UndoManager undo;
        // The value is set before binding, so the row must come from setParameter reading the
        // current value, not from a later change.
        processor.tone->setValueNotifyingHost ((float) c.value);
        SpriteKnob knob;
        knob.setSprite ("trim");
        knob.invertFrames = c.inverted;
        knob.setParameter (processor.tone, &undo);
        EXPECT_EQ (knob.getFrameRow(), c.row) << c.value << (c.inverted ? " inverted" : "");
        EXPECT_EQ (knob.getFrameColumn(), 0);
    }
}

TEST_F (BoundKnob, OneDragIsOneNamedTransactionInsideOneGesture)
{
    // The knob starts at normalised 0.5, the value the undo below brings back as 0 dB.
    ASSERT_FLOAT_EQ (knob.getValue(), 0.5f);

    // 450 pixels cover the range: 45 pixels right in five moves is +0.1 (+4.8 dB).
    dragWithEvents (knob, { 12.0f, 12.0f }, { 57.0f, 12.0f });

    EXPECT_NEAR (gain(), 4.8f, 1.0e-3f);
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "Slider change Gain" });
    // Events hold true for each gesture begin and false for each end: here exactly one pair.
    EXPECT_EQ (gestures.events, (std::vector<bool> { true, false }));
    // 0.6 × 127 = 76.2 gives row 76.
    EXPECT_EQ (knob.getFrameRow(), juce::roundToInt (0.6 * 127));

    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (gain(), 0.0f);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.5f);
    // Undo moves both the parameter and the knob back, and the row returns to 64.
    EXPECT_EQ (knob.getFrameRow(), 64);

    ASSERT_TRUE (undo.redo());
    EXPECT_NEAR (gain(), 4.8f, 1.0e-3f);
}

TEST_F (BoundKnob, DoubleClickRestoresTheDefaultInOneGesture)
{
    // Starts at -12 dB so the reset to 0 dB is visible.
    processor.setPlain (*processor.gain, -12.0f);
    const juce::Point<float> p { 12.0f, 12.0f };

    // The calls follow JUCE's order for a double-click: press, release, second press with a click
    // count of 2, the double-click itself, release.
    knob.mouseDown (mouseEvent (knob, p, p));
    knob.mouseUp (mouseEvent (knob, p, p, 1, {}));
    knob.mouseDown (mouseEvent (knob, p, p, 2));
    knob.mouseDoubleClick (mouseEvent (knob, p, p, 2));
    knob.mouseUp (mouseEvent (knob, p, p, 2, {}));

    EXPECT_FLOAT_EQ (gain(), 0.0f);
    // Two presses, but only the reset leaves a transaction, and only one.
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "Slider change Gain" });

    // The double-click's own drag runs inside the press's: the host never sees nested gestures.
    EXPECT_EQ (gestures.events, (std::vector<bool> { true, false, true, false }));

    ASSERT_TRUE (undo.undo());
    // Undo brings back the value from before the first press.
    EXPECT_FLOAT_EQ (gain(), -12.0f);
}

TEST (QeloSlider, DoubleClickWithoutParameterDoesNothing)
{
    UiTestProcessor processor;
    juce::UndoManager undo;
    SpriteKnob knob;
    knob.setSprite ("trim");
    knob.setParameter (processor.gain, &undo);
    // Passing nullptr unbinds the knob; the value set next without notification must survive the
    // double-click, and no undo step may appear.
    knob.setParameter (nullptr, &undo);
    knob.setValue (0.8, juce::dontSendNotification);

    const juce::Point<float> p { 12.0f, 12.0f };
    knob.mouseDown (mouseEvent (knob, p, p, 2));
    knob.mouseDoubleClick (mouseEvent (knob, p, p, 2));
    knob.mouseUp (mouseEvent (knob, p, p, 2, {}));

    EXPECT_DOUBLE_EQ (knob.getValue(), 0.8);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (BoundKnob, HostAutomationMovesTheKnobWithoutUndoStepsOrAudioThreadAllocation)
{
    EditableParamValue field;
    field.setParameter (processor.gain, &undo);

    // A host's audio thread automates the parameter; the knob and the field only raise flags there.
    int allocations = -1;
    // Both changes happen while the counter lives on that thread, and it must count no
    // allocations. The knob and field may only catch up later, on the message thread.
    std::thread audioThread ([&]
                             {
                                 qelo::test::AllocationCounter counter;
                                 processor.gain->setValueNotifyingHost (0.9f);
                                 processor.gain->setValueNotifyingHost (0.25f);
                                 allocations = counter.count(); });
    audioThread.join();
    EXPECT_EQ (allocations, 0);

    // Messages are pumped until both have caught up with the last value. 0.25 of the gain range
    // reads -12.0 dB, and 0.25 × 127 = 31.75 gives row 32.
    ASSERT_TRUE (qelo::test::pumpUntil ([&]
                                        { return knob.getValue() == 0.25 && field.getText() == "-12.0dB"; }));
    EXPECT_EQ (knob.getFrameRow(), 32);

    // On the message thread the knob follows at once.
    processor.gain->setValueNotifyingHost (1.0f);
    EXPECT_EQ (knob.getFrameRow(), 127);

    // Automation adds no undo step and starts no gesture.
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (gestures.events.empty());
}

TEST (QeloSlider, UpdatesPostedForADestroyedSliderAreDropped)
{
    UiTestProcessor processor;
    juce::UndoManager undo;
    {
        SpriteKnob knob;
        knob.setParameter (processor.gain, &undo);
        EditableParamValue field;
        field.setParameter (processor.gain, &undo);
        // The change on another thread posts updates, and then the knob and field are destroyed.
        // Pumping afterwards must not reach them; the test passes by not crashing.
        std::thread ([&]
                     { processor.gain->setValueNotifyingHost (0.7f); })
            .join();
    }
    qelo::test::pumpMessages (50);
    SUCCEED();
}

//==============================================================================
TEST (SpriteLinearSlider, AreaAndThumbFollowTrackAndThumbSize)
{
    struct Case
    {
        bool vertical;
        int width, height;
        int trackStart, trackEnd, thumbW, thumbH; // trackStart < -1: keep the defaults
        juce::Rectangle<int> area;
        double value;
        juce::Point<float> thumbCentre;
        int thumbRadius;
    };
    // With the defaults, a 100-pixel slider's area runs from 5 to 95 and the thumb radius is 10.
    // In the third case the thumb centre for 0.5 is 14 + 0.5 × 62 = 45. A 6-pixel slider gets an
    // area of width 0, not a negative one. Vertical sliders put value 0 at the bottom (y 95) and 1
    // at the top.
    const Case cases[] = {
        { false, 100, 20, -2, 0, 0, 0, { 5, 0, 90, 20 }, 1.0, { 95.0f, 10.0f }, 10 },
        { false, 100, 20, -2, 0, 0, 0, { 5, 0, 90, 20 }, 0.0, { 5.0f, 10.0f }, 10 },
        // thumb 8 x 8 grows by 12 to 20 x 20; the track ends move out by 6.
        { false, 100, 20, 10, 80, 8, 0, { 14, 0, 62, 20 }, 0.5, { 45.0f, 10.0f }, 20 },
        { false, 6, 20, -2, 0, 0, 0, { 5, 0, 0, 20 }, 0.5, { 5.0f, 10.0f }, 10 },
        { true, 20, 100, -2, 0, 0, 0, { 0, 5, 20, 90 }, 0.0, { 10.0f, 95.0f }, 10 },
        { true, 20, 100, -2, 0, 0, 0, { 0, 5, 20, 90 }, 1.0, { 10.0f, 5.0f }, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.vertical ? "vertical " : "horizontal ") + juce::String (c.width) + " x " + juce::String (c.height) + " value " + juce::String (c.value));
        std::unique_ptr<SpriteLinearSlider> slider;
        if (c.vertical)
            slider = std::make_unique<SpriteVerticalSlider>();
        else
            slider = std::make_unique<SpriteHorizontalSlider>();

        slider->setSize (c.width, c.height);
        // -1 is still passed on to setTrack; only values below it keep the defaults.
        if (c.trackStart >= -1)
            slider->setTrack (c.trackStart, c.trackEnd, c.thumbW, c.thumbH);
        slider->setValue (c.value, juce::dontSendNotification);

        EXPECT_EQ (slider->getSliderArea(), c.area);
        EXPECT_EQ (slider->getThumbBounds().getCentre(), c.thumbCentre);
        EXPECT_EQ (slider->getThumbRadius(), c.thumbRadius);
    }
}

TEST (SpriteLinearSlider, OnlyAPressOnTheThumbDrags)
{
    UiTestProcessor processor;
    juce::UndoManager undo;
    SpriteHorizontalSlider slider;
    slider.setSize (200, 20); // area x 5 to 195; value 0.5 puts the thumb at x 100
    slider.setParameter (processor.tone, &undo);
    // The area runs from 5 to 195, 190 wide, so the thumb centre is 5 + value × 190.
    ASSERT_EQ (slider.getThumbBounds().getCentreX(), 100.0f);

    dragWithEvents (slider, { 80.0f, 10.0f }, { 40.0f, 10.0f }); // 20 pixels left of the thumb
    EXPECT_FLOAT_EQ (processor.tone->get(), 0.5f);

    // The press lands 1 pixel right of the thumb centre, and the thumb moves with the mouse by 30
    // to 130, not to the pointer: (130 - 5) / 190 = 125 / 190.
    dragWithEvents (slider, { 101.0f, 10.0f }, { 131.0f, 10.0f });
    EXPECT_FLOAT_EQ (slider.getThumbBounds().getCentreX(), 130.0f);
    EXPECT_NEAR (processor.tone->get(), 125.0f / 190.0f, 1.0e-6f);

    // After a drag, a press beside the thumb must not pick up where that drag left off.
    dragWithEvents (slider, { 60.0f, 10.0f }, { 20.0f, 10.0f });
    EXPECT_NEAR (processor.tone->get(), 125.0f / 190.0f, 1.0e-6f);
    // Only the drag that started on the thumb left a transaction.
    EXPECT_EQ (undo.getUndoDescriptions().size(), 1);
}

TEST (SpriteLinearSlider, ThumbOnlyHitTest)
{
    SpriteHorizontalSlider slider;
    slider.setSize (200, 20);
    slider.setValue (0.5, juce::dontSendNotification);

    // By default the whole component takes clicks; (20, 10) is on the track but not on the thumb.
    EXPECT_TRUE (slider.hitTest (20, 10));
    slider.thumbOnlyHitTest = true;
    EXPECT_FALSE (slider.hitTest (20, 10));
    EXPECT_TRUE (slider.hitTest (100, 10));
    EXPECT_FALSE (slider.hitTest (105, 10)); // the thumb's right edge is outside
}
} // namespace
