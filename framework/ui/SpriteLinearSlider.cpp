/*
 * Provides the track geometry and press filtering shared by the horizontal and vertical sprite
 * sliders. The subclasses build getSliderArea and getThumbBounds from thumbTravel. setTrack
 * adjusts the thumb and track, then calls resized so the drag sensitivity follows the new track
 * length. A press reaches the slider's drag handling only when it lands on the thumb.
 */
#include "SpriteLinearSlider.h"

SpriteLinearSlider::SpriteLinearSlider (juce::Slider::SliderStyle style)
    : SpriteSlider (style)
{
    // A press does not move the value to the mouse position.
    setSliderSnapsToMousePosition (false);
}

bool SpriteLinearSlider::isVerticalStyle() const
{
    const auto style = getSliderStyle();
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}

juce::Range<int> SpriteLinearSlider::thumbTravel (int sliderLength, int thumbLength) const
{
    // t is half the thumb, so the thumb's centre stays half a thumb inside each end of the track.
    const auto t = thumbLength / 2;
    const auto s = juce::jmax (trackStart, 0);

    // A negative trackEnd (default -1) means no explicit end. For example, length 100, thumb 10
    // and trackStart -1 give s 0 and a travel from 5 to 95.
    if (trackEnd < 0)
        return { s + t, s + t + juce::jmax (sliderLength - 2 * t, 0) };

    // With an explicit end, the start is capped at that end. Start 80, end 60 and thumb 10 give m
    // 60 and a travel from 65 to 65, of length 0.
    const auto m = juce::jmin (trackEnd, s);
    return { m + t, m + t + juce::jmax (trackEnd - m - 2 * t, 0) };
}

int SpriteLinearSlider::getThumbRadius()
{
    return isVerticalStyle() ? thumbHeight : thumbWidth;
}

void SpriteLinearSlider::setTrack (int start, int end, int thumbW, int thumbH)
{
    trackStart = start;
    trackEnd = end;
    thumbWidth = thumbW;
    // A thumb height below 1 makes the thumb square.
    thumbHeight = thumbH < 1 ? thumbW : thumbH;

    // grow is the gap between the slider's thickness and the thumb, read from the current size. A
    // 30-wide vertical slider with a 10 x 10 thumb gets grow 20, a 30 x 30 thumb, and each track
    // end moved out by 10.
    const auto grow = isVerticalStyle() ? getWidth() - thumbWidth : getHeight() - thumbHeight;
    thumbWidth += grow;
    thumbHeight += grow;
    trackEnd += grow / 2;
    trackStart -= grow / 2;

    resized();
}

void SpriteLinearSlider::resized()
{
    SpriteSlider::resized();

    const auto area = getSliderArea();
    // The drag sensitivity is the track length in pixels, kept at least 1 on a zero-length track.
    setMouseDragSensitivity (juce::jmax (1, isVerticalStyle() ? area.getHeight() : area.getWidth()));
}

bool SpriteLinearSlider::thumbContains (juce::Point<float> p)
{
    const auto thumb = getThumbBounds();
    // The bounds are half-open: a point on the right or bottom edge lies outside the thumb.
    return thumb.getX() <= p.x && p.x < thumb.getRight() && thumb.getY() <= p.y && p.y < thumb.getBottom();
}

void SpriteLinearSlider::mouseDown (const juce::MouseEvent& e)
{
    if (valueEditor != nullptr)
        valueEditor->show();

    // The slider keeps its last drag's state between presses: a press beside the thumb must not
    // reach its drag or release handling.
    pressOnThumb = thumbContains (e.position);

    if (pressOnThumb)
        QeloSlider::mouseDown (e);
}

void SpriteLinearSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Drags from a press that started beside the thumb are dropped.
    if (pressOnThumb)
        SpriteSlider::mouseDrag (e);
}

void SpriteLinearSlider::mouseUp (const juce::MouseEvent& e)
{
    if (pressOnThumb)
    {
        pressOnThumb = false;
        QeloSlider::mouseUp (e);
    }
    else if (valueEditor != nullptr)
    {
        // A release after an off-thumb press only schedules hiding the editor that the press
        // showed.
        valueEditor->startHideTimer();
    }
}

bool SpriteLinearSlider::hitTest (int x, int y)
{
    if (! juce::Component::hitTest (x, y))
        return false;

    // With thumbOnlyHitTest, points inside the component but off the thumb pass through to
    // whatever lies beneath.
    return ! thumbOnlyHitTest || thumbContains ({ (float) x, (float) y });
}
