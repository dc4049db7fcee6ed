// The draggable sensitivity value: colours and label rows per mouse state, its text layout on a
// common baseline, drags and double-click typing as undo steps, and its disabled look.

#include "ComponentSnapshot.h"
#include "RiderEditorTestSupport.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"

#include <rider/editor/DraggableParamValue.h>
#include <ui/GraphicsResource.h>

namespace
{
using namespace ridertest;
using uitest::mouseEvent;

/** The sensitivity value and its label sprite as the editor sets them up. */
struct DraggableValueTest : RiderProcessor
{
    DraggableValueTest()
    {
        label.setSprite ("sensitivity-label");
        label.setTopLeftPosition (532, 77);
        value.setBounds (610, 77, 30, 19);

        const auto font = GraphicsResource::getInstance()->getFont (2).withPointHeight (11.0f);
        value.valueFont = font;
        value.labelFont = font;
        value.setJustification (juce::Justification::centredRight);
        value.spaceBeforeLabel = false;
        value.getTextField().spaceBeforeLabel = false;
        value.setLinkedSprite (&label);
        value.setParameter (processor.sensitivity, &undo);
    }

    /** The largest alpha of the value's render at 2x: the text colour's own alpha where a glyph
        covers whole pixels. */
    int textAlpha()
    {
        const auto image = qelo::test::renderComponent (value, 2.0f);
        int largest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                largest = juce::jmax (largest, (int) image.getPixelAt (x, y).getAlpha());
        return largest;
    }

    /** The rightmost column of the 1x render with any ink. */
    int rightmostInk()
    {
        const auto image = qelo::test::renderComponent (value, 1.0f);
        for (int x = image.getWidth(); --x >= 0;)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return x;
        return -1;
    }

    juce::UndoManager undo;
    SpriteComponent label;
    DraggableParamValue value;
};
} // namespace

TEST_F (DraggableValueTest, ColourAndLabelRowFollowTheMouseState)
{
    const juce::Point<float> p { 15.0f, 9.0f };
    struct Step
    {
        const char* event;
        int state;
        juce::uint32 colour;
    };
    const Step steps[] = {
        { "none", 0, 0x99ffffff },
        { "enter", 1, 0xccffffff },
        { "down", 2, 0xf2ffffff },
        { "up", 1, 0xccffffff },
        { "exit", 0, 0x99ffffff },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.event);
        const juce::String event (s.event);
        if (event == "enter")
            value.mouseEnter (mouseEvent (value, p, p));
        else if (event == "down")
            value.mouseDown (mouseEvent (value, p, p));
        else if (event == "up")
            value.mouseUp (mouseEvent (value, p, p, 1, {}));
        else if (event == "exit")
            value.mouseExit (mouseEvent (value, p, p, 1, {}));

        EXPECT_EQ (value.getState(), s.state);
        EXPECT_EQ (value.getStateColour (s.state).getARGB(), s.colour);
        EXPECT_NEAR (textAlpha(), (int) (s.colour >> 24), 1);
        EXPECT_EQ (label.getFrameRow(), s.state);
        EXPECT_EQ (label.getFrameColumn(), 0);
    }

    // Disabled: its own colour, and a double-click opens no field.
    value.setEnabled (false);
    EXPECT_EQ (value.getState(), 3);
    EXPECT_NEAR (textAlpha(), 0x66, 1);
    value.mouseDoubleClick (mouseEvent (value, p, p, 2));
    EXPECT_FALSE (value.getTextField().isVisible());
}

TEST_F (DraggableValueTest, ValueAndLabelShareABaselineInsideTheTextArea)
{
    // Centred-right in its 30 x 19 bounds: "50%" ends at the right edge.
    EXPECT_EQ (value.getTextField().getBounds(), juce::Rectangle<int> (0, 0, 32, 19));
    auto placement = value.layOutText();
    EXPECT_NEAR (placement.label.getRight(), 30.0f, 0.01f);
    EXPECT_NEAR (placement.value.getY() + placement.value.getHeight() / 2.0f, 9.5f, 0.01f);
    EXPECT_NEAR (placement.label.getX(), placement.value.getRight(), 0.01f);
    EXPECT_GE (rightmostInk(), 26);
    EXPECT_LE (rightmostInk(), 29);

    // A smaller label drops by the difference of the ascents, so both stand on one baseline.
    value.valueFont = value.valueFont.withPointHeight (14.0f);
    value.labelFont = value.labelFont.withPointHeight (9.0f);
    placement = value.layOutText();
    const auto baselineDrop = value.valueFont.getAscent() - value.labelFont.getAscent();
    EXPECT_GT (baselineDrop, 1.0f);
    EXPECT_NEAR (placement.label.getY() - placement.value.getY(), baselineDrop, 0.01f);
    EXPECT_NEAR (placement.value.getY() + placement.value.getHeight() / 2.0f, 9.5f, 0.01f);

    // A text area of its own, flush left at the top.
    value.setJustification (juce::Justification::topLeft);
    value.setTextArea ({ 2, 1, 20, 19 });
    EXPECT_EQ (value.getTextField().getBounds(), juce::Rectangle<int> (2, 1, 22, 19));
    placement = value.layOutText();
    EXPECT_EQ (placement.value.getPosition(), juce::Point<float> (2.0f, 1.0f));
}

TEST_F (DraggableValueTest, DragAndTypedValueAreOneUndoStepEach)
{
    // 450 pixels for the whole range: 45 up is +10 %.
    uitest::dragWithEvents (value, { 15.0f, 9.0f }, { 15.0f, -36.0f });
    EXPECT_NEAR (processor.sensitivity->get(), 0.6f, 1.0e-4f);
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "Slider change Sensitivity" });

    // The double-click turns the text into a field, leaving the value where it was.
    const juce::Point<float> p { 15.0f, 9.0f };
    value.mouseDown (mouseEvent (value, p, p, 2));
    value.mouseDoubleClick (mouseEvent (value, p, p, 2));
    value.mouseUp (mouseEvent (value, p, p, 2, {}));
    auto& field = value.getTextField();
    EXPECT_TRUE (field.isVisible());
    EXPECT_NEAR (processor.sensitivity->get(), 0.6f, 1.0e-4f);
    EXPECT_EQ (field.getText(), "60%");
    EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getTotalNumChars());

    field.setText ("75");
    field.returnPressed();
    EXPECT_NEAR (processor.sensitivity->get(), 0.75f, 1.0e-6f);
    EXPECT_EQ (undo.getUndoDescriptions(), (juce::StringArray { "EditableParamValue change Sensitivity", "Slider change Sensitivity" }))
        << undo.getUndoDescriptions().joinIntoString (", ");

    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (processor.sensitivity->get(), 0.6f, 1.0e-4f);
}
