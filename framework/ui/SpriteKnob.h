#pragma once

#include "SpriteSlider.h"

/** A rotary sprite slider, dragged horizontally or vertically. */
class SpriteKnob : public SpriteSlider
{
public:
    SpriteKnob()
        : SpriteSlider (juce::Slider::RotaryHorizontalVerticalDrag)
    {
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteKnob)
};
