/*
 * Makes a component that ignores mouse clicks, is hidden from accessibility clients and paints
 * only its sprite's current frame.
 */
#include "SpriteComponent.h"

SpriteComponent::SpriteComponent()
    : SpriteComponentBase (static_cast<juce::Component&> (*this))
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void SpriteComponent::paint (juce::Graphics& g)
{
    paintSprite (g);
}
