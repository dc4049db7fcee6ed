/*
 * Paints a fixed-size group heading for the preset browser: the group name, ellipsised to fit, in
 * white above a thin rule near the bottom.
 */
#include "HeaderItem.h"

#include <ui/GraphicsResource.h>

HeaderItem::HeaderItem (const juce::String& groupName)
    : text (groupName)
{
    setSize (width, height);
}

void HeaderItem::paint (juce::Graphics& g)
{
    const auto font = GraphicsResource::getInstance()->getFont (0).withPointHeight (14.0f);

    juce::GlyphArrangement glyphs;
    // The baseline sits 19 pixels above the bottom (31 at height 50), and the text runs from x 7
    // with 7 pixels kept free on the right.
    glyphs.addCurtailedLineOfText (font, text, 7.0f, (float) (juce::jmax (getHeight(), 21) - 19),
                                   (float) juce::jmax (getWidth() - 14, 0), true);
    g.setColour (juce::Colour (0xffffffff));
    glyphs.draw (g);

    // The rule spans x 6 to width minus 6, so it is skipped when the component is 12 pixels wide
    // or less.
    if (getWidth() - 6 > 6)
    {
        g.setColour (juce::Colour (0xffa3a6b5));
        g.drawHorizontalLine (getHeight() - 11, 6.0f, (float) (getWidth() - 6));
    }
}
