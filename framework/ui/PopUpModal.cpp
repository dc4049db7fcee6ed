/*
 * Paints the panel's frame and shadow on the layer, beneath the panel's children, and hands clicks
 * on the layer to onOutsideClick.
 */
#include "PopUpModal.h"

PopUpModal::PopUpModal()
{
    addAndMakeVisible (panel);
    setInterceptsMouseClicks (true, true);
}

void PopUpModal::mouseDown (const juce::MouseEvent&)
{
    if (onOutsideClick != nullptr)
        onOutsideClick();
}

void PopUpModal::paint (juce::Graphics& g)
{
    const auto p = panel.getBounds().toFloat();
    juce::Path path;
    // The half-pixel inset keeps the 1-pixel stroke on whole pixels; the sizes clamp at 0 for an
    // empty panel.
    path.addRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f,
                              juce::jmax (p.getWidth() - 1.0f, 0.0f), juce::jmax (p.getHeight() - 1.0f, 0.0f),
                              4.0f, 4.0f, true, true, true, true);

    shadow.drawForPath (g, path);
    g.setColour (juce::Colour (0xff000000));
    g.fillPath (path);
    g.setColour (juce::Colour (0xff393a40));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
