/*
 * Checks drawing and layout overrides of QeloLookAndFeel by calling them directly on in-memory
 * images, without a window. The text-editor background and outline and the scroll-bar thumb are
 * drawn into new images and judged by single pixels at fixed points. Slider thumb radius and
 * layout are compared with juce::LookAndFeel_V4's for a plain slider and with fixed values for the
 * project's sprite knob and horizontal slider.
 */
#include "ComponentSnapshot.h"

#include <editor/QeloLookAndFeel.h>
#include <ui/SpriteHorizontalSlider.h>
#include <ui/SpriteKnob.h>

#include <gtest/gtest.h>

namespace
{
using qelo::test::regionIsColour;

TEST (QeloLookAndFeel, TransparentTextBoxColoursDrawNothing)
{
    QeloLookAndFeel lookAndFeel;

    struct Case
    {
        juce::uint32 background, outline;
        juce::uint32 centre, topEdge;
    };
    // centre is the expected pixel in the middle and topEdge the one at the middle of the top row.
    // An opaque fill alone reaches the top row at only half alpha (0x80), an opaque outline alone
    // colours the top row fully and leaves the centre clear, and colours with zero alpha leave
    // every pixel transparent whatever their RGB.
    const Case cases[] = {
        { 0x00000000, 0x00000000, 0x00000000, 0x00000000 },
        { 0xff336699, 0x00000000, 0xff336699, 0x80336699 }, // the fill starts half a pixel down
        { 0x00000000, 0xffff0000, 0x00000000, 0xffff0000 },
        { 0x00336699, 0x00ff0000, 0x00000000, 0x00000000 }, // transparent, whatever the colour
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.background) + " " + juce::String::toHexString ((int) c.outline));
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        juce::TextEditor editor;
        editor.setSize (40, 20);
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (c.background));
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (c.outline));
        // The editor never has focus here, so a green top edge would mean the wrong outline colour
        // was picked.
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff00ff00)); // never used

        lookAndFeel.fillTextEditorBackground (g, 40, 20, editor);
        lookAndFeel.drawTextEditorOutline (g, 40, 20, editor);

        EXPECT_TRUE (regionIsColour (image, { 20, 10, 1, 1 }, juce::Colour (c.centre)));
        // The 1-pixel outline is centred on the 0.5 inset: it covers the top row mid-edge.
        EXPECT_TRUE (regionIsColour (image, { 20, 0, 1, 1 }, juce::Colour (c.topEdge), 1));
        // Rounded corners leave the corner pixel clear.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
    }
}

TEST (QeloLookAndFeel, ScrollBarThumbReplacesTheAlpha)
{
    QeloLookAndFeel lookAndFeel;

    struct Case
    {
        bool vertical, over, down;
        juce::Point<int> inside, outside;
        int red;
    };
    // Over a black background the red channel equals the thumb's effective alpha times 255: 153 is
    // 0.6 when idle and 217 is about 0.85 when over or down, not the colour's own 0x40 (about
    // 0.25). Each outside point lies beside the thumb: along the bar in the first case, across it
    // in the others.
    const Case cases[] = {
        { true, false, false, { 10, 50 }, { 10, 10 }, 153 },
        { true, true, false, { 10, 50 }, { 5, 50 }, 217 },
        { false, false, true, { 50, 10 }, { 50, 5 }, 217 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.vertical ? "vertical" : "horizontal") + (c.over ? " over" : "") + (c.down ? " down" : ""));
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);

        // The colour is set on the bar, so the look-and-feel must read it from the bar passed to
        // drawScrollbar.
        juce::ScrollBar bar (c.vertical);
        bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x40ff0000)); // already translucent
        // Thumb from 30 to 70 along a 20-pixel-thick bar: 4 pixels wide at its middle.
        lookAndFeel.drawScrollbar (g, bar, 0, 0, c.vertical ? 20 : 100, c.vertical ? 100 : 20, c.vertical, 30, 40, c.over, c.down);

        const auto inside = image.getPixelAt (c.inside.x, c.inside.y);
        EXPECT_NEAR (inside.getRed(), c.red, 1);
        EXPECT_EQ (inside.getGreen(), 0);
        // No track: the bar beside the thumb stays as it was.
        EXPECT_EQ (image.getPixelAt (c.outside.x, c.outside.y), juce::Colours::black);
    }
}

TEST (QeloLookAndFeel, OwnSlidersGiveTheirThumbAndAreaOthersKeepTheFrameworks)
{
    QeloLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 framework;

    juce::Slider plain (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    plain.setSize (100, 16);
    // A plain JUCE slider still gets a thumb radius of 8, but its slider area is exactly what
    // LookAndFeel_V4 gives.
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (plain), 8);
    EXPECT_EQ (lookAndFeel.getSliderLayout (plain).sliderBounds, framework.getSliderLayout (plain).sliderBounds);

    SpriteKnob knob;
    knob.setSize (60, 60);
    // A sprite knob gets radius 12 and its whole 60 x 60 area as the slider area.
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (knob), 12);
    EXPECT_EQ (lookAndFeel.getSliderLayout (knob).sliderBounds, juce::Rectangle<int> (60, 60));

    SpriteHorizontalSlider slider;
    slider.setSize (100, 20);
    slider.thumbWidth = 14;
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (slider), 14);
    // The radius equals thumbWidth, and the area is inset by half the thumb on each side: 14 / 2 =
    // 7, so 100 - 14 = 86 wide starting at x 7.
    EXPECT_EQ (lookAndFeel.getSliderLayout (slider).sliderBounds, juce::Rectangle<int> (7, 0, 86, 20));
}
} // namespace
