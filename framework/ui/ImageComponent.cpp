#include "ImageComponent.h"

#include "GraphicsResource.h"

ImageComponent::ImageComponent()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void ImageComponent::setImage (const juce::String& name)
{
    imageName = name;
    const auto bounds = GraphicsResource::getInstance()->getImageBounds (name);
    setBounds (getX(), getY(), bounds.getWidth(), bounds.getHeight());
    repaint();
}

void ImageComponent::paint (juce::Graphics& g)
{
    if (g.getClipBounds().isEmpty())
        return;

    static const juce::Image none;
    const auto& image = imageName.isEmpty() ? none : GraphicsResource::getInstance()->getImage (imageName, g);
    if (! image.isValid())
    {
        // Opaque promises every pixel.
        if (isOpaque())
            g.fillAll (juce::Colours::black);
        return;
    }

    // With a whole number of image pixels per component pixel, only the part under the clip is
    // drawn: the renderer's cost of an image grows with its size, not with the area repainted.
    const auto bounds = getLocalBounds();
    const auto k = bounds.getWidth() > 0 ? image.getWidth() / bounds.getWidth() : 0;
    if (k > 0 && image.getWidth() == k * bounds.getWidth() && image.getHeight() == k * bounds.getHeight())
    {
        const auto area = g.getClipBounds().getIntersection (bounds);
        if (! area.isEmpty())
            g.drawImage (image.getClippedImage (area * k), area.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.drawImage (image, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
}
