/*
 * A 16 ms timer runs only while the component is visible. Each tick advances counter and repaints,
 * and paint draws column 0 of row counter, stretched to the component.
 */
#include "SpriteAnimation.h"

#include "GraphicsResource.h"

SpriteAnimation::SpriteAnimation() = default;

void SpriteAnimation::setSprite (const juce::String& name)
{
    spriteName = name;
    const auto frame = GraphicsResource::getInstance()->getFrameBounds (name);
    setBounds (getX(), getY(), frame.getWidth(), frame.getHeight());
    repaint();
}

void SpriteAnimation::visibilityChanged()
{
    if (isVisible())
        startTimer (16);
    else
        stopTimer();
}

void SpriteAnimation::timerCallback()
{
    ++counter;
    repaint();
}

void SpriteAnimation::paint (juce::Graphics& g)
{
    if (spriteName.isEmpty())
        return;

    auto* resources = GraphicsResource::getInstance();
    // Wrapped before the clip check so counter stays in range even when nothing is drawn; a name
    // outside the sprite table counts as one row.
    counter %= juce::jmax (1, resources->getSpriteGrid (spriteName).y);

    if (g.getClipBounds().isEmpty())
        return;

    const auto& frame = resources->getSpriteSheet (spriteName, g).getFrame (0, counter);

    if (frame.isValid())
        g.drawImage (frame, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
