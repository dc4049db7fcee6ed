/*
 * Keeps the opacity as a byte, repaints only when that byte changes, and applies it to the
 * graphics context while drawing the image.
 */
#include "GlowImage.h"

void GlowImage::setOpacity (float opacity)
{
    const auto byte = juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
    if (byte == opacityByte)
        return;

    opacityByte = byte;
    repaint();
}

void GlowImage::paint (juce::Graphics& g)
{
    if (opacityByte == 0)
        return;

    g.setOpacity (getOpacity());
    ImageComponent::paint (g);
}
