#include "SpriteHorizontalSlider.h"

juce::Rectangle<int> SpriteHorizontalSlider::getSliderArea()
{
    const auto t = thumbWidth / 2;
    const auto s = juce::jmax (trackStart, 0);
    int x, width;

    if (trackEnd < 0)
    {
        x = s + t;
        width = getWidth() - 2 * t;
    }
    else
    {
        const auto m = juce::jmin (trackEnd, s);
        x = m + t;
        width = trackEnd - m - 2 * t;
    }

    return { x, 0, width < 1 ? 0 : width, getHeight() < 1 ? 0 : getHeight() };
}

juce::Rectangle<float> SpriteHorizontalSlider::getThumbBounds()
{
    const auto area = getSliderArea().toFloat();
    const auto value = (float) valueToProportionOfLength (getValue());
    const juce::Point<float> centre (area.getX() + value * area.getWidth(), area.getY() + area.getHeight() / 2.0f);
    return juce::Rectangle<float> ((float) thumbWidth, (float) thumbHeight).withCentre (centre);
}
