#pragma once

#include <ui/ImageComponent.h>

/** An image drawn at an opacity of its own. Unlike a component alpha below 1, which makes the
    framework paint the component through a temporary layer on every repaint of any area it
    covers, the opacity applies as the image is drawn. Like a component alpha, it is kept as a
    byte and repaints only when that byte changes. */
class GlowImage : public ImageComponent
{
public:
    GlowImage() = default;

    void setOpacity (float opacity);
    float getOpacity() const { return (float) opacityByte / 255.0f; }
    int getOpacityByte() const { return opacityByte; }

    void paint (juce::Graphics& g) override;

private:
    int opacityByte = 255;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowImage)
};
