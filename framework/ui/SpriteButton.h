#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button drawn as one frame of a sprite per state. The state index is 4 when disabled, plus 8
    when toggled on, plus 1 when highlighted (mouse over), plus 2 when down. By default the normal
    state shows row 0, mouse over row 1 and pressed row 2. */
class SpriteButton : public juce::Button
{
public:
    SpriteButton();

    /** Takes one frame's size (top-left kept, insets not added) and repaints. */
    void setSprite (const juce::String& name);
    const juce::String& getSpriteName() const { return spriteName; }

    void setNormalFrame (int row);
    void setOverFrame (int row);
    void setDownFrame (int row);
    void setDisabledFrame (int row);
    /** The frame for every state s with (s & mask) == value. */
    void setStateFrames (int value, int mask, juce::Point<int> frame);
    /** Normal firstRow, over firstRow + 1, down firstRow + 2. */
    void setFrameRows (int firstRow);

    /** Grows the bounds by the insets, so the picture stays where it is and the clickable area
        grows around it. */
    void setInsets (juce::BorderSize<int> insets);
    juce::BorderSize<int> getInsets() const { return insets; }

    /** When at least 1 x 1, only this area (button coordinates) takes clicks. */
    void setHitArea (juce::Rectangle<int> area) { hitArea = area; }

    static int stateIndex (bool disabled, bool toggled, bool highlighted, bool down);
    juce::Point<int> getStateFrame (int state) const { return stateFrames[state & (numStates - 1)]; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool hitTest (int x, int y) override;

    static constexpr int numStates = 16;

private:
    juce::String spriteName;
    juce::Point<int> stateFrames[numStates];
    juce::BorderSize<int> insets;
    juce::Rectangle<int> hitArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteButton)
};
