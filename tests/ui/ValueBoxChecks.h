#pragma once

// Checks that a value box shows its whole text: JUCE's own layout of a field's text against the
// field, and the ink of a render against the same text drawn alone without limits.

#include <ComponentSnapshot.h>
#include <tqfx/Utilities.h>
#include <ui/EditableParamValue.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace uitest
{
/** Normalised values that reach every text a parameter can show: a sweep in steps of 1/4000, and
    values just inside both ends (a gain's -100 dB lies below the first step). */
inline std::vector<float> valueSweep()
{
    std::vector<float> values { 1.0e-7f, 1.0e-6f, 1.0e-5f, 1.0e-4f, 1.0f - 1.0e-5f };
    for (int i = 0; i <= 4000; ++i)
        values.push_back ((float) i / 4000.0f);
    return values;
}

/** JUCE's layout of the field's text lies wholly inside the field: nothing is scrolled away or
    reaches past an edge. */
inline testing::AssertionResult layoutFits (EditableParamValue& field)
{
    const auto text = field.getTextBounds ({ 0, field.getTotalNumChars() }).getBounds();

    if (text.getX() >= 0 && text.getRight() <= field.getWidth())
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "'" << field.getText() << "' laid out at x " << text.getX() << " to " << text.getRight()
                                       << " in a field " << field.getWidth() << " wide";
}

/** The columns of an image that hold ink (alpha above 40). */
inline juce::Range<int> inkColumns (const juce::Image& image)
{
    int first = image.getWidth(), last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                first = juce::jmin (first, x);
                last = juce::jmax (last, x);
            }

    return last < first ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

/** A component that draws only a text (on a transparent background), rendered at the scale, shows
    as many columns of ink as the text drawn alone in that font (within one, for where the text
    falls on the pixel grid): nothing of the text is cut off. */
inline testing::AssertionResult rendersWholeText (juce::Component& component, const juce::String& text, const juce::Font& font,
                                                  float scale)
{
    const auto render = qelo::test::renderComponent (component, scale);

    const auto margin = 20.0f;
    juce::Image alone (juce::Image::ARGB, juce::roundToInt ((font.getStringWidthFloat (text) + 2.0f * margin) * scale),
                       juce::roundToInt ((font.getHeight() + 2.0f * margin) * scale), true);
    {
        juce::Graphics g (alone);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, juce::roundToInt (margin), juce::roundToInt (margin + font.getAscent()));
    }

    const auto shown = inkColumns (render), expected = inkColumns (alone);

    if (std::abs (shown.getLength() - expected.getLength()) <= 1)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "'" << text << "' at " << scale << "x: ink in columns " << shown.getStart() << " to "
                                       << shown.getEnd() << " of " << render.getWidth() << ", " << expected.getLength()
                                       << " columns drawn alone";
}

/** A field shows its whole text over the shown parameter's range (JUCE's layout, swept), and at
    the given plain values on screen at 1x and 2x. The field's text at those values goes to
    checkText, where a test has more to say of it. */
inline void expectWholeTextAcrossTheRange (EditableParamValue& field, juce::RangedAudioParameter& shown,
                                           const std::vector<float>& extremes,
                                           const std::function<void (const juce::String&)>& checkText = {})
{
    SCOPED_TRACE (shown.getName (100));

    for (const auto v : valueSweep())
    {
        shown.setValueNotifyingHost (v);
        field.updateText();
        const auto fits = layoutFits (field);
        EXPECT_TRUE (fits);
        if (! fits)
            break;
    }

    for (const auto plain : extremes)
    {
        shown.setValueNotifyingHost (shown.convertTo0to1 (plain));
        field.updateText();
        if (checkText)
            checkText (field.getText());
        for (const auto scale : { 1.0f, 2.0f })
            EXPECT_TRUE (rendersWholeText (field, field.getText(), field.getFont(), scale));
    }
}

/** What typing does to a value field: a non-finite number ("nan", "1e999"; "-inf" too, but in
    decibels, where it is silence) changes nothing and the field shows the value again; any other
    text gives what the field's parser reads (the silence texts what -100 dB gives, a text without
    a number what 0 gives). reset sets the state each text is typed into, values reads every
    parameter; afterAccepted checks what an accepted text must leave true. */
inline void expectTypedTextRules (EditableParamValue& field, bool decibels, juce::UndoManager& undoManager,
                                  const std::function<void()>& reset, const std::function<std::vector<float>()>& values,
                                  const std::function<void()>& afterAccepted = {})
{
    const auto commit = [&] (const juce::String& text)
    {
        reset();
        field.setText (text, false);
        field.returnPressed();
        return values();
    };

    reset();
    const auto before = values();
    const auto shown = field.getText();
    juce::StringArray refused { "nan", "NaN dB", "inf", "+inf", "1e999", "-1e999" };
    if (! decibels)
        refused.addArray ({ "-inf", "-INF dB", " -inf dB " });

    for (const auto& text : refused)
    {
        SCOPED_TRACE ("'" + text + "'");
        EXPECT_EQ (commit (text), before);
        EXPECT_FALSE (undoManager.canUndo());
        EXPECT_EQ (field.getText(), shown);
    }

    juce::StringPairArray sameAs;
    sameAs.set ("abc", "0");
    sameAs.set ("", "0");
    sameAs.set ("-" + tqfx::infinitySymbol, decibels ? "-100" : "0");
    if (decibels)
        for (const auto* silence : { "-inf", "-INF dB", " -inf dB " })
            sameAs.set (silence, "-100");

    for (const auto& text : sameAs.getAllKeys())
    {
        SCOPED_TRACE ("'" + text + "'");
        const auto after = commit (text);
        EXPECT_NE (after, before);
        EXPECT_EQ (after, commit (sameAs[text]));
        if (afterAccepted)
            afterAccepted();
    }
}
} // namespace uitest

namespace uitest
{
/** The caret a focused text field shows, if any. */
inline juce::CaretComponent* findCaret (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
            return caret;
        if (auto* caret = findCaret (*child))
            return caret;
    }
    return nullptr;
}

/** What a focused field shows on screen, grabbed three times: with its caret held on, with the
    caret held off, and with the caret off and the text drawn in a transparent colour. The pixels
    the caret paints and the pixels the glyphs paint must be apart: the caret covers no part of
    the text, at whatever place it stands. withCaret receives the first grab. */
inline testing::AssertionResult caretLeavesTextWhole (juce::TextEditor& field, const std::function<juce::Image()>& grab,
                                                      juce::Image* withCaret = nullptr)
{
    auto* caret = findCaret (field);
    if (caret == nullptr)
        return testing::AssertionFailure() << "'" << field.getText() << "': no caret";

    // It blinks, 380 ms on and off: placed again where it is, it waits that long before it next
    // changes. A grab that took longer is made again.
    const auto grabWithCaret = [&] (bool shown)
    {
        juce::Image image;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            caret->juce::CaretComponent::setCaretPosition (caret->getBounds());
            caret->setVisible (shown);
            image = grab();
            if (caret->isVisible() == shown)
                break;
        }
        return image;
    };
    const auto on = grabWithCaret (true);
    const auto off = grabWithCaret (false);

    const auto textColour = field.findColour (juce::TextEditor::textColourId);
    const auto highlightedText = field.findColour (juce::TextEditor::highlightedTextColourId);
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::transparentBlack);
    field.applyColourToAllText (juce::Colours::transparentBlack, false);
    const auto noText = grabWithCaret (false);
    field.setColour (juce::TextEditor::highlightedTextColourId, highlightedText);
    field.applyColourToAllText (textColour, false);
    caret->setVisible (true);

    if (withCaret != nullptr)
        *withCaret = on;

    if (! on.isValid() || on.getBounds() != off.getBounds() || off.getBounds() != noText.getBounds())
        return testing::AssertionFailure() << "'" << field.getText() << "': the screen could not be read";

    const auto differs = [] (juce::Colour a, juce::Colour b)
    {
        const auto d = [] (juce::uint8 x, juce::uint8 y)
        { return std::abs ((int) x - (int) y); };
        return juce::jmax (d (a.getRed(), b.getRed()), d (a.getGreen(), b.getGreen()), d (a.getBlue(), b.getBlue())) > 24;
    };

    int ink = 0, caretPixels = 0, covered = 0;
    juce::Range<int> coveredColumns;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
        {
            const auto isInk = differs (off.getPixelAt (x, y), noText.getPixelAt (x, y));
            const auto isCaret = differs (on.getPixelAt (x, y), off.getPixelAt (x, y));
            ink += isInk ? 1 : 0;
            caretPixels += isCaret ? 1 : 0;
            if (isInk && isCaret)
            {
                coveredColumns = covered++ == 0 ? juce::Range<int> (x, x + 1) : coveredColumns.getUnionWith ({ x, x + 1 });
            }
        }

    if (ink == 0)
        return testing::AssertionFailure() << "'" << field.getText() << "': no text on screen";

    if (covered == 0)
        return testing::AssertionSuccess() << "'" << field.getText() << "': caret " << caretPixels << " pixels, text " << ink;

    return testing::AssertionFailure() << "'" << field.getText() << "' (caret at " << field.getCaretPosition() << "): the caret covers "
                                       << covered << " of the text's " << ink << " pixels, in columns " << coveredColumns.getStart()
                                       << " to " << coveredColumns.getEnd() << " of " << on.getWidth();
}
} // namespace uitest
