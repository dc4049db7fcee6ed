#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One whole embedded image, drawn from the variant that suits the display scale. It takes no
    mouse clicks and is hidden from accessibility clients. Made opaque for a wholly opaque image, it
    paints black while there is no image. */
class ImageComponent : public juce::Component
{
public:
    ImageComponent();

    /** Takes the base image's size (top-left kept), read without decoding, and repaints. */
    void setImage (const juce::String& name);
    const juce::String& getImageName() const { return imageName; }

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    juce::String imageName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageComponent)
};
