#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A sprite whose rows play as a loop, one row per 16 ms tick while the component is visible. */
class SpriteAnimation : public juce::Component,
                        public juce::Timer
{
public:
    SpriteAnimation();

    /** Takes one frame's size (top-left kept) and repaints. */
    void setSprite (const juce::String& name);

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void timerCallback() override;

    int getCounter() const { return counter; }

private:
    juce::String spriteName;
    int counter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteAnimation)
};
