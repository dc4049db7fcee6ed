/*
 * Lays out a vertical sprite slider. The track is the range the thumb's centre can travel down the
 * height. The thumb's centre rises from the track's bottom as the value grows, at mid-width.
 */
#include "SpriteVerticalSlider.h"

juce::Rectangle<int> SpriteVerticalSlider::getSliderArea()
{
    const auto travel = thumbTravel (getHeight(), thumbHeight);
    return { 0, travel.getStart(), juce::jmax (getWidth(), 0), travel.getLength() };
}

juce::Rectangle<float> SpriteVerticalSlider::getThumbBounds()
{
    const auto area = getSliderArea().toFloat();
    const auto value = (float) valueToProportionOfLength (getValue());
    const juce::Point<float> centre (area.getX() + area.getWidth() / 2.0f, area.getBottom() - value * area.getHeight());
    return juce::Rectangle<float> ((float) thumbWidth, (float) thumbHeight).withCentre (centre);
}
