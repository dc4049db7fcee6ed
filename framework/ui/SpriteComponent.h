#pragma once

#include "SpriteComponentBase.h"

/** A static or externally driven sprite. It takes no mouse clicks and is hidden from
    accessibility clients. */
class SpriteComponent : public juce::Component,
                        public SpriteComponentBase
{
public:
    SpriteComponent();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteComponent)
};
