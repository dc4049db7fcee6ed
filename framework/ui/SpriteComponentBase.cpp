#include "SpriteComponentBase.h"

#include "GraphicsResource.h"

SpriteComponentBase::SpriteComponentBase (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
}

void SpriteComponentBase::setSprite (const juce::String& name)
{
    auto* resources = GraphicsResource::getInstance();
    spriteName = name;

    const auto grid = resources->getSpriteGrid (name);
    columns = juce::jmax (1, grid.x);
    rows = juce::jmax (1, grid.y);

    const auto frame = resources->getFrameBounds (name);
    owner.setBounds (owner.getX(), owner.getY(), frame.getWidth(), frame.getHeight());
    owner.repaint();
}

void SpriteComponentBase::setFrame (int index, int state)
{
    if (columns < rows)
        setFrameColumnRow (state, index);
    else
        setFrameColumnRow (index, state);
}

void SpriteComponentBase::setFrameColumnRow (int column, int row)
{
    if (column == frameColumn && row == frameRow)
        return;

    frameColumn = column;
    frameRow = row;
    owner.repaint();
}

void SpriteComponentBase::paintSprite (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (spriteName.isEmpty() || g.getClipBounds().isEmpty())
        return;

    const auto& frame = GraphicsResource::getInstance()->getSpriteSheet (spriteName, g).getFrame (frameColumn, frameRow);

    if (frame.isValid())
        g.drawImage (frame, area, juce::RectanglePlacement::stretchToFit);
}

void SpriteComponentBase::paintSprite (juce::Graphics& g)
{
    paintSprite (g, owner.getLocalBounds().toFloat());
}

void SpriteComponentBase::preloadSprite()
{
    auto* resources = GraphicsResource::getInstance();
    resources->getSpriteSheet (spriteName, 0);
    resources->getSpriteSheet (spriteName, 1);
}
