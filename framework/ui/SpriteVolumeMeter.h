#pragma once

#include "SpriteComponentBase.h"
#include "VolumeMeterBase.h"

/** One channel of a volume meter node drawn as the sprite frame for its level, stepping along the
    sheet's long axis, repainting only the rows where the old and new frames differ. Without a
    node, or while the node's display range is invalid, it shows solid red. */
class SpriteVolumeMeter : public juce::Component,
                          public SpriteComponentBase,
                          public VolumeMeterBase
{
public:
    SpriteVolumeMeter();

    void setLevel (float level) override;
    void paint (juce::Graphics& g) override;

    static constexpr juce::uint32 errorColour = 0xffff0000;

private:
    bool paintedInvalid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteVolumeMeter)
};
