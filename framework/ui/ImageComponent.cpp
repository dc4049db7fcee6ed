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
    if (! image.isValid())
        return;

    // With a whole number of image pixels per component pixel, only the part under the clip is
    // drawn: the renderer's cost of an image grows with its size, not with the area repainted.
    // Wholly transparent parts change nothing on screen and are left out.
    const auto bounds = getLocalBounds();
    const auto k = bounds.getWidth() > 0 ? image.getWidth() / bounds.getWidth() : 0;
    if (k > 0 && image.getWidth() == k * bounds.getWidth() && image.getHeight() == k * bounds.getHeight())
    {
        const auto clip = g.getClipBounds().getIntersection (bounds);

        for (const auto& part : coveredArea (image, k))
        {
            const auto area = clip.getIntersection ({ part.getX() / k, part.getY() / k, part.getWidth() / k, part.getHeight() / k });
            if (! area.isEmpty())
                g.drawImage (image.getClippedImage (area * k), area.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        return;
    }

    g.drawImage (image, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
}

const juce::RectangleList<int>& ImageComponent::coveredArea (const juce::Image& image, int k)
{
    if (coveredImage == image)
        return covered;

    coveredImage = image;
    covered.clear();

    // Bands of 8 component rows: the columns from the first to the last pixel with any alpha.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto band = 8 * k;

    for (int top = 0; top < pixels.height; top += band)
    {
        const auto bottom = juce::jmin (pixels.height, top + band);
        auto left = pixels.width, right = 0;

        for (int y = top; y < bottom; ++y)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x + 1);
                }
            }
        }

        // Whole component pixels, so that each part is drawn without resampling.
        if (left < right)
            covered.add (juce::Rectangle<int> (left / k * k, top, (right + k - 1) / k * k - left / k * k, bottom - top));
    }

    return covered;
}
