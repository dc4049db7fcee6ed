#pragma once

#include "SpriteSlider.h"

/** A linear sprite slider whose thumb follows the mouse one to one along its track. Only a
    press on the thumb starts a drag; a press beside it leaves the value alone. */
class SpriteLinearSlider : public SpriteSlider
{
public:
    explicit SpriteLinearSlider (juce::Slider::SliderStyle style);

    virtual juce::Rectangle<float> getThumbBounds() = 0;
    juce::Rectangle<int> getSliderArea() override = 0;
    int getThumbRadius() override;

    /** Sets the track ends and the thumb size, then widens the thumb across the slider to its
        full thickness and moves the track ends out by half that growth. */
    void setTrack (int start, int end, int thumbW, int thumbH);

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;

    int trackStart = -1, trackEnd = -1;
    int thumbWidth = 10, thumbHeight = 10;
    bool thumbOnlyHitTest = false;

protected:
    /** Where the thumb's centre runs along the slider's length: the start and the length of that
        run, never negative. */
    juce::Range<int> thumbTravel (int sliderLength, int thumbLength) const;

    bool isVerticalStyle() const;
    bool thumbContains (juce::Point<float> p);

private:
    bool pressOnThumb = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteLinearSlider)
};
