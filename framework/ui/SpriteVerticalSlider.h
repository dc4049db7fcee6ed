#pragma once

#include "SpriteLinearSlider.h"

/** A vertical sprite slider; value 0 is at the bottom of its track. */
class SpriteVerticalSlider : public SpriteLinearSlider
{
public:
    SpriteVerticalSlider()
        : SpriteLinearSlider (juce::Slider::LinearVertical)
    {
    }

    juce::Rectangle<int> getSliderArea() override;
    juce::Rectangle<float> getThumbBounds() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteVerticalSlider)
};
