#pragma once

#include "QeloSlider.h"
#include "SpriteComponentBase.h"

/** A parameter-bound slider drawn as the sprite frame for its value: the value steps along the
    sheet's long axis, and the state column across it is the drag column while pressed, the hover
    column while the mouse is over it, else the normal column. */
class SpriteSlider : public QeloSlider,
                     public SpriteComponentBase
{
public:
    explicit SpriteSlider (juce::Slider::SliderStyle style);

    enum StateBits
    {
        normalState = 1,
        hoverState = 2,
        dragState = 4
    };

    /** Gives the states named by the bits of which (StateBits) that column. */
    void setStateColumn (int column, int which);
    virtual void updateFrame();
    /** Drawn after the sprite; nothing here. */
    virtual void paintOverlay (juce::Graphics&) {}

    void setSprite (const juce::String& name) override;
    void refresh() override { updateFrame(); }
    void valueChanged() override;
    using QeloSlider::valueChanged;
    void paint (juce::Graphics& g) override;

    int normalColumn = 0, dragColumn = 0, hoverColumn = 0;
    bool invertFrames = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteSlider)
};
