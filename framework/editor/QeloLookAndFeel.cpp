/*
 * Draws the editors' scroll-bar thumbs, text-box backgrounds and outlines, and supplies the text
 * caret and slider geometry. Both text-box methods paint the same inset rectangle from
 * textBoxArea. The slider methods ask a QeloSlider for its own values and fall back to
 * LookAndFeel_V4 for any other slider.
 */
#include "QeloLookAndFeel.h"

#include <ui/QeloSlider.h>
#include <ui/TextCaret.h>

namespace
{
juce::Rectangle<float> textBoxArea (int width, int height)
{
    // The half-pixel inset centres a 1-pixel stroke on whole pixels, and jmax keeps a 0 or 1 pixel
    // box from going negative; a 100 x 30 box gives {0.5, 0.5, 99, 29}.
    return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
}
} // namespace

void QeloLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                     bool isMouseOver, bool isMouseDown)
{
    // No track is drawn, only the thumb, which goes from 0.6 to 0.85 alpha while hovered or
    // pressed.
    const auto alpha = (isMouseOver || isMouseDown) ? activeThumbAlpha : thumbAlpha;
    g.setColour (scrollbar.findColour (juce::ScrollBar::thumbColourId).withAlpha (alpha));

    // The thumb is centred across the bar: a vertical bar 10 wide at x 0 gives x = (10 - 4) / 2 =
    // 3 and a 4-pixel strip along the thumb's length.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float) x + ((float) width - thumbThickness) / 2.0f, (float) thumbStartPosition, thumbThickness, (float) thumbSize)
                           : juce::Rectangle<float> ((float) thumbStartPosition, (float) y + ((float) height - thumbThickness) / 2.0f, (float) thumbSize, thumbThickness);

    g.fillRoundedRectangle (thumb, thumbCornerSize);
}

void QeloLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto colour = editor.findColour (juce::TextEditor::backgroundColourId);
    // A colour with zero alpha skips drawing, so a product can remove the background or outline by
    // making that colour transparent.
    if (colour.getAlpha() == 0)
        return;

    g.setColour (colour);
    g.fillRoundedRectangle (textBoxArea (width, height), textBoxCornerSize);
}

void QeloLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto colour = editor.findColour (juce::TextEditor::outlineColourId);
    if (colour.getAlpha() == 0)
        return;

    g.setColour (colour);
    g.drawRoundedRectangle (textBoxArea (width, height), textBoxCornerSize, 1.0f);
}

juce::CaretComponent* QeloLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new TextCaret (keyFocusOwner);
}

int QeloLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // Only a QeloSlider reports its own radius; a plain juce::Slider keeps LookAndFeel_V4's.
    if (auto* qelo = dynamic_cast<QeloSlider*> (&slider))
        return qelo->getThumbRadius();

    return juce::LookAndFeel_V4::getSliderThumbRadius (slider);
}

juce::Slider::SliderLayout QeloLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The result starts from LookAndFeel_V4's layout, so the text-box bounds stay as they are and
    // only the slider area is replaced.
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);

    if (auto* qelo = dynamic_cast<QeloSlider*> (&slider))
        layout.sliderBounds = qelo->getSliderArea();

    return layout;
}
