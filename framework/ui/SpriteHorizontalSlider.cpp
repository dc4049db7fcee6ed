/*
 * Lays out a horizontal sprite slider. The track is the range the thumb's centre can travel across
 * the width. The thumb is centred at the value's proportion along that track, at mid-height.
 */
#include "SpriteHorizontalSlider.h"

juce::Rectangle<int> SpriteHorizontalSlider::getSliderArea()
{
    const auto travel = thumbTravel (getWidth(), thumbWidth);
    return { travel.getStart(), 0, travel.getLength(), juce::jmax (getHeight(), 0) };
}

juce::Rectangle<float> SpriteHorizontalSlider::getThumbBounds()
{
    const auto area = getSliderArea().toFloat();
    const auto value = (float) valueToProportionOfLength (getValue());
    const juce::Point<float> centre (area.getX() + value * area.getWidth(), area.getY() + area.getHeight() / 2.0f);
    return juce::Rectangle<float> ((float) thumbWidth, (float) thumbHeight).withCentre (centre);
}
