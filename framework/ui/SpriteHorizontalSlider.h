#pragma once

#include "SpriteLinearSlider.h"

/** A horizontal sprite slider; value 0 is at the left end of its track. */
class SpriteHorizontalSlider : public SpriteLinearSlider
{
public:
    SpriteHorizontalSlider()
        : SpriteLinearSlider (juce::Slider::LinearHorizontal)
    {
    }

    juce::Rectangle<int> getSliderArea() override;
    juce::Rectangle<float> getThumbBounds() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteHorizontalSlider)
};
