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
    if (imageName.isEmpty() || g.getClipBounds().isEmpty())
        return;

    const auto& image = GraphicsResource::getInstance()->getImage (imageName, g);

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
