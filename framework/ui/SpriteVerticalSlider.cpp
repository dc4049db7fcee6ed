#include "SpriteVerticalSlider.h"

juce::Rectangle<int> SpriteVerticalSlider::getSliderArea()
{
    const auto t = thumbHeight / 2;
    const auto s = juce::jmax (trackStart, 0);
    int y, height;

    if (trackEnd < 0)
    {
        y = s + t;
        height = getHeight() - 2 * t;
    }
    else
    {
        const auto m = juce::jmin (trackEnd, s);
        y = m + t;
        height = trackEnd - m - 2 * t;
    }

    return { 0, y, getWidth() < 1 ? 0 : getWidth(), height < 1 ? 0 : height };
}

juce::Rectangle<float> SpriteVerticalSlider::getThumbBounds()
{
    const auto area = getSliderArea().toFloat();
    const auto value = (float) valueToProportionOfLength (getValue());
    const juce::Point<float> centre (area.getX() + area.getWidth() / 2.0f, area.getBottom() - value * area.getHeight());
    return juce::Rectangle<float> ((float) thumbWidth, (float) thumbHeight).withCentre (centre);
}
