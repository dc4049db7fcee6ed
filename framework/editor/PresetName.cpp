#include "PresetName.h"

#include <presets/PresetManager.h>
#include <ui/GraphicsResource.h>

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
    juce::GlyphArrangement glyphs;
    if (presetManager == nullptr)
        return glyphs;

    const auto name = presetManager->getCurrentPreset().name;
    const bool modified = presetManager->isModified();

    const auto font = GraphicsResource::getInstance()->getFont (4).withPointHeight (16.0f);
    const float baseline = (font.getAscent() + (float) getHeight()) / 2.0f - 2.0f;

    glyphs.addCurtailedLineOfText (font, name, 12.0f, baseline, (float) juce::jmax (getWidth() - 32, 0), true);

    if (modified)
    {
        const float right = glyphs.getNumGlyphs() > 0 ? glyphs.getBoundingBox (0, -1, true).getRight() : 12.0f;
        glyphs.addCurtailedLineOfText (font, " *", right, baseline, 1.0e10f, false);
    }

    return glyphs;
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
