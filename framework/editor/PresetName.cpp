#include "PresetName.h"

#include <presets/PresetManager.h>
#include <ui/GraphicsResource.h>

#include <limits>

PresetName::PresetName (PresetManager* manager)
    : presetManager (manager)
{
    if (presetManager != nullptr)
        presetManager->addListener (this);
}

PresetName::~PresetName()
{
    if (presetManager != nullptr)
        presetManager->removeListener (this);
}

void PresetName::mouseDown (const juce::MouseEvent& e)
{
    if (onClick != nullptr)
        onClick (e);
}

juce::GlyphArrangement PresetName::createGlyphs() const
{
    if (presetManager == nullptr)
        return {};

    return layOut (presetManager->getCurrentPreset().name, presetManager->isModified());
}

void PresetName::setArrow (juce::Rectangle<int> area)
{
    arrow = area;
    repaint();
}

float PresetName::inkRight (const juce::GlyphArrangement& glyphs)
{
    juce::Path path;
    glyphs.createPath (path);
    return path.isEmpty() ? -std::numeric_limits<float>::max() : path.getBounds().getRight();
}

juce::GlyphArrangement PresetName::layOut (const juce::String& name, bool modified) const
{
    const auto font = GraphicsResource::getInstance()->getFont (4).withPointHeight (16.0f);
    const float baseline = (font.getAscent() + (float) getHeight()) / 2.0f - 2.0f;

    // The band on the right is kept free of the name: measured by the pixels the text paints,
    // not by the advance of its last glyph. The mark goes into the band, unless an arrow is
    // drawn there: then the name and the mark share the room up to a gap before the arrow.
    const bool arrowed = ! arrow.isEmpty();
    const float right = arrowed ? (float) arrow.getX() - arrowGap : (float) (getWidth() - rightMargin);

    auto build = [&] (const juce::String& shown, bool withMark)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, shown, (float) leftMargin, baseline);

        if (withMark)
        {
            const float markX = glyphs.getNumGlyphs() > 0 ? glyphs.getBoundingBox (0, -1, true).getRight() : (float) leftMargin;
            glyphs.addLineOfText (font, " *", markX, baseline);
        }
        return glyphs;
    };

    auto fits = [&] (const juce::String& shown)
    { return inkRight (build (shown, modified && arrowed)) <= right; };

    auto cut = [&] (int length)
    { return name.substring (0, length).trimEnd() + "..."; };

    if (fits (name))
        return build (name, modified);

    // The longest start of the name that fits with an ellipsis (longer starts are never narrower).
    int lo = 0, hi = name.length() - 1;
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (fits (cut (mid)))
            lo = mid;
        else
            hi = mid - 1;
    }

    return build (fits (cut (lo)) ? cut (lo) : juce::String(), modified);
}

juce::String PresetName::getShownText() const
{
    auto glyphs = createGlyphs();
    juce::String text;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return text;
}

void PresetName::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (textColour));
    createGlyphs().draw (g);
}
