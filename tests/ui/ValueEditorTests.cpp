/*
 * Tests EditableParamValue, a text field bound to a parameter. It covers how the field shows a
 * value with its label, how typed text becomes a single undoable change, and how a field mapped
 * through tqfx::ParamMapper reads typed values in the node's units. It also covers which texts are
 * refused and how opacity follows the field's state. The rest checks ValueEditor's layout, which
 * comes from its sprite, and how a SpriteKnob owns an editor and shows it while pressed.
 * typeAndCommit stands in for typing a text and confirming it.
 */
#include "TestHelpers.h"
#include "UiTestSupport.h"

#include <ui/SpriteKnob.h>
#include <ui/ValueEditor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using qelo::test::pumpUntil;
using uitest::UiTestProcessor;

// Marks a case where the typed text must leave the value as it was. Because NaN never compares
// equal, the checks test for it with std::isnan.
constexpr float unchanged = std::numeric_limits<float>::quiet_NaN();

void typeAndCommit (EditableParamValue& field, const juce::String& text)
{
    // Passing false sets the text without sending a text-changed message, so only the commit acts
    // on it.
    field.setText (text, false);
    field.commitText();
}

TEST (EditableParamValue, ShowsTheValueWithItsLabel)
{
    struct Case
    {
        bool showLabel, spaceBeforeLabel, customText;
        const char* expected;
    };
    // The label "dB" comes from the gain parameter's attributes. spaceBeforeLabel puts a space
    // before it and showLabel false drops it. A custom valueToText replaces the parameter's own
    // "-6.0" with "-6 gain", and the label is still appended.
    const Case cases[] = {
        { true, false, false, "-6.0dB" },
        { true, true, false, "-6.0 dB" },
        { false, true, false, "-6.0" },
        { true, true, true, "-6 gain dB" },
    };

    UiTestProcessor processor;
    processor.setPlain (*processor.gain, -6.0f);

    for (const auto& c : cases)
    {
        EditableParamValue field;
        field.showLabel = c.showLabel;
        field.spaceBeforeLabel = c.spaceBeforeLabel;
        if (c.customText)
            field.valueToText = [] (float v, int)
            { return juce::String (juce::roundToInt (v)) + " gain"; };
        // The options are set before binding, and the text is read straight after it with no
        // message pump.
        field.setParameter (processor.gain, nullptr);
        EXPECT_EQ (field.getText(), c.expected);
    }
}

TEST (EditableParamValue, TypedValueIsOneUndoableTransaction)
{
    UiTestProcessor processor;
    processor.setPlain (*processor.gain, -6.0f);
    juce::UndoManager undo;
    EditableParamValue field;
    field.setParameter (processor.gain, &undo);

    // The text as shown, committed again, changes nothing; so does the value typed another way,
    // which stays as typed until the value next changes.
    field.returnPressed();
    typeAndCommit (field, "-6.00");
    // Neither commit leaves an undo entry, because both texts read as -6, the current value.
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (field.getText(), "-6.00");

    typeAndCommit (field, "3");
    EXPECT_FLOAT_EQ (processor.gain->get(), 3.0f);
    // A single transaction, described by the field's class name and the parameter's name.
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "EditableParamValue change Gain" });
    // The field only shows the newly formatted "3.0dB" after the message loop has run, so the test
    // waits for it.
    EXPECT_TRUE (pumpUntil ([&]
                            { return field.getText() == "3.0dB"; }))
        << field.getText();

    // Undo restores -6, and the text follows it the same way.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (processor.gain->get(), -6.0f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return field.getText() == "-6.0dB"; }))
        << field.getText();

    // Without an undo manager the value is simply set.
    EditableParamValue plain;
    plain.setParameter (processor.gain, nullptr);
    typeAndCommit (plain, "-1.5");
    EXPECT_FLOAT_EQ (processor.gain->get(), -1.5f);
}

TEST (EditableParamValue, MappedFieldTypesInTheNodesUnits)
{
    UiTestProcessor processor;
    juce::UndoManager undo;
    SpriteKnob knob;
    knob.setSprite ("trim");
    knob.setParameter (processor.tone, &undo);

    EditableParamValue field;
    field.setParameter (processor.tone, &undo);
    // After this call, typed text is read as a frequency in Hz. The field then sets tone to a
    // value whose mapping onto the node gives that frequency.
    field.setMappedParameter (processor.mapper.get(), processor.node.frequency);

    typeAndCommit (field, "1000");

    // The user parameter now maps onto 1000 Hz, and the knob bound to it has moved there.
    const auto mapped = processor.mapper->mapValue (processor.tone->get(), processor.node.frequency);
    // Both the mapping of the new tone and the node's own parameter must land within 0.5 Hz of
    // 1000.
    EXPECT_NEAR (processor.node.frequency->convertFrom0to1 (mapped), 1000.0f, 0.5f);
    EXPECT_NEAR (processor.node.frequency->get(), 1000.0f, 0.5f);
    // The knob bound to tone follows it, with no change made to the knob itself.
    EXPECT_FLOAT_EQ ((float) knob.getValue(), processor.tone->get());
    // The entry names Tone, the parameter that was edited, not the node's Frequency.
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "EditableParamValue change Tone" });
    EXPECT_TRUE (pumpUntil ([&]
                            { return field.getText() == "1000Hz"; }))
        << field.getText();
}

TEST (EditableParamValue, ANonFiniteNumberIsRefusedAndAnyOtherTextGivesWhatItsParserReads)
{
    // Expected plain values: of the gain (-24 to +24 dB, from -6; JUCE's own parser) and of the
    // frequency a mapped field shows (20 Hz to 20 kHz, from the mapping of tone 0.5). A
    // non-finite number changes nothing, and the field shows the value again; "-inf" is one but
    // in decibels, where it is silence: the lowest gain. A text without a number reads 0, and a
    // finite number beyond the range gives the range's end.
    struct Case
    {
        const char* text;
        float gain, frequency;
    };
    // Traced cases: "500 Hz" reads 500, which clamps to the gain's end of 24 but is a valid
    // frequency. "12 dB" reads 12, which is below 20 Hz and so gives 20. "dB 12" starts with no
    // number and reads 0, giving gain 0 and frequency 20. "-.5" reads -0.5.
    const Case cases[] = {
        { "nan", unchanged, unchanged },
        { "inf", unchanged, unchanged },
        { "+inf", unchanged, unchanged },
        { "1e999", unchanged, unchanged },
        { "-1e999", unchanged, unchanged },
        { "-inf", -24.0f, unchanged },
        { " -INF dB ", -24.0f, unchanged },
        { "abc", 0.0f, 20.0f },
        { "", 0.0f, 20.0f },
        { "dB 12", 0.0f, 20.0f },
        { "1e40", 24.0f, 20000.0f },
        { "-1e40", -24.0f, 20.0f },
        { "12 dB", 12.0f, 20.0f },
        { "500 Hz", 24.0f, 500.0f },
        { "   -3", -3.0f, 20.0f },
        { "-.5", -0.5f, 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.text + "\"");
        // A fresh processor for each case, so each text starts from gain -6 and the default tone
        // of 0.5.
        UiTestProcessor processor;
        juce::UndoManager undo;

        processor.setPlain (*processor.gain, -6.0f);
        EditableParamValue gainField;
        gainField.setParameter (processor.gain, &undo);
        typeAndCommit (gainField, c.text);

        const auto gain = processor.gain->get();
        EXPECT_TRUE (std::isfinite (gain));
        // A NaN in the gain column means the expected value is the starting -6.
        EXPECT_FLOAT_EQ (gain, std::isnan (c.gain) ? -6.0f : c.gain);
        if (std::isnan (c.gain))
        {
            EXPECT_EQ (gainField.getText(), "-6.0dB");
        }

        const auto toneBefore = processor.tone->get();
        EditableParamValue frequencyField;
        frequencyField.setParameter (processor.tone, &undo);
        frequencyField.setMappedParameter (processor.mapper.get(), processor.node.frequency);
        const auto shownBefore = frequencyField.getText();
        typeAndCommit (frequencyField, c.text);

        const auto tone = processor.tone->get();
        // Whatever the text, tone must stay finite and within its 0 to 1 range.
        EXPECT_TRUE (std::isfinite (tone) && tone >= 0.0f && tone <= 1.0f) << tone;
        if (std::isnan (c.frequency))
        {
            EXPECT_EQ (tone, toneBefore);
            EXPECT_EQ (frequencyField.getText(), shownBefore);
        }
        else
        {
            // The tolerance is 0.1% of the target: 0.5 Hz at 500 and 20 Hz at 20000.
            EXPECT_NEAR (processor.node.frequency->get(), c.frequency, c.frequency * 1.0e-3f);
        }
    }
}

TEST (EditableParamValue, OpacityFollowsTheStateAndDisablingWins)
{
    // Component opacity is kept in 1/255 steps.
    juce::Component parent;
    EditableParamValue field;
    parent.addAndMakeVisible (field);
    field.setStateAlpha (1, 0.8f);
    field.setStateAlpha (2, 0.6f);
    field.setStateAlpha (3, 0.4f);
    // Only states 1 to 3 were given an alpha. While the field is enabled, the state stays 0 and
    // the field shows an alpha of 1.
    EXPECT_NEAR (field.getAlpha(), 1.0f, 1.0f / 255.0f);

    parent.setEnabled (false);
    // Disabling the parent puts the field into state 3, and that state's alpha applies.
    EXPECT_EQ (field.getState(), 3);
    EXPECT_NEAR (field.getAlpha(), 0.4f, 1.0f / 255.0f);

    // Changing the alpha of the current state takes effect at once.
    field.setStateAlpha (3, 0.3f);
    EXPECT_NEAR (field.getAlpha(), 0.3f, 1.0f / 255.0f);
    field.setStateAlpha (0, 0.9f); // not the current state: no change yet
    EXPECT_NEAR (field.getAlpha(), 0.3f, 1.0f / 255.0f);

    parent.setEnabled (true);
    // Re-enabling the parent returns the field to state 0, which now shows the 0.9 stored while it
    // was not current.
    EXPECT_EQ (field.getState(), 0);
    EXPECT_NEAR (field.getAlpha(), 0.9f, 1.0f / 255.0f);
}

TEST (ValueEditor, SpriteSetsTheSizeAndTheFieldArea)
{
    struct Case
    {
        const char* sprite;
        juce::Rectangle<int> bounds, field;
    };
    // The field is inset at (4, 3), is 10 narrower than the editor and is 18 high: 51 - 10 = 41
    // and 63 - 10 = 53.
    const Case cases[] = {
        { "value-editor", { 10, 20, 51, 32 }, { 4, 3, 41, 18 } },
        { "value-editor-large", { 10, 20, 63, 32 }, { 4, 3, 53, 18 } },
    };

    for (const auto& c : cases)
    {
        ValueEditor editor;
        editor.setTopLeftPosition (10, 20);
        editor.setSprite (c.sprite);
        EXPECT_EQ (editor.getBounds(), c.bounds) << c.sprite;
        EXPECT_EQ (editor.getValueText().getBounds(), c.field) << c.sprite;
        // The field's y of 3 from the sprite plus the offset of 3 gives 6.
        editor.offsetEditorY (3);
        EXPECT_EQ (editor.getValueText().getY(), 6);
    }
}

TEST (ValueEditor, SliderOwnsItAsAHiddenSiblingThatShowsWhilePressed)
{
    UiTestProcessor processor;
    juce::UndoManager undo;
    juce::Component parent;
    SpriteKnob knob;
    knob.setSprite ("trim");
    knob.setParameter (processor.gain, &undo);
    // The editor is placed at (40, 50), and its 51 by 32 size comes from the "value-editor"
    // sprite.
    knob.createValueEditor (40, 50, "value-editor");

    // Created before the knob had a parent: it joins the knob's parent with the knob.
    auto* editor = knob.getValueEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), nullptr);
    parent.addAndMakeVisible (knob);
    // Adding the knob to a parent brings the editor into the same parent, hidden.
    EXPECT_EQ (editor->getParentComponent(), &parent);
    EXPECT_FALSE (editor->isVisible());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (40, 50, 51, 32));
    // The editor already shows the gain's default of 0 dB, formatted.
    EXPECT_EQ (editor->getValueText().getText(), "0.0dB");

    const juce::Point<float> p { 12.0f, 12.0f };
    // p is in the knob's own coordinates. Pressing shows the editor and keeps it up, with no hide
    // timer running.
    knob.mouseDown (uitest::mouseEvent (knob, p, p));
    EXPECT_TRUE (editor->isVisible());
    EXPECT_FALSE (editor->isHideTimerRunning());
    knob.mouseUp (uitest::mouseEvent (knob, p, p, 1, {}));
    // Releasing starts the timer that hides the editor again.
    EXPECT_TRUE (editor->isHideTimerRunning());

    // The fade in ends fully shown.
    EXPECT_TRUE (pumpUntil ([&]
                            { return editor->getAlpha() == 1.0f; }));
}
} // namespace
