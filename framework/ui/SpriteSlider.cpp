/*
 * Keeps a sprite slider's frame in step with its value and mouse state. setSprite, valueChanged,
 * setStateColumn and refresh all call updateFrame, which passes setFrame the value's step and the
 * current state column.
 */
#include "SpriteSlider.h"

SpriteSlider::SpriteSlider (juce::Slider::SliderStyle style)
    : QeloSlider (style)
    , SpriteComponentBase (static_cast<juce::Component&> (*this))
{
}

void SpriteSlider::setStateColumn (int column, int which)
{
    if (which & normalState)
        normalColumn = column;
    if (which & hoverState)
        hoverColumn = column;
    if (which & dragState)
        dragColumn = column;

    updateFrame();
}

void SpriteSlider::updateFrame()
{
    const auto steps = juce::jmax (columns, rows);
    // The 0 to 1 proportion is scaled to steps - 1 and rounded, so 0.5 on an 11-frame sheet gives
    // frame 5.
    auto index = juce::roundToInt (valueToProportionOfLength (getValue()) * (steps - 1));

    if (invertFrames)
        index = steps - 1 - index;

    // A pressed button takes priority over hover.
    const auto state = isMouseButtonDown() ? dragColumn : (isMouseOver() ? hoverColumn : normalColumn);
    setFrame (index, state);
}

void SpriteSlider::setSprite (const juce::String& name)
{
    SpriteComponentBase::setSprite (name);
    updateFrame();
}

void SpriteSlider::valueChanged()
{
    QeloSlider::valueChanged();
    updateFrame();
}

void SpriteSlider::paint (juce::Graphics& g)
{
    paintSprite (g);
    paintOverlay (g);
}
