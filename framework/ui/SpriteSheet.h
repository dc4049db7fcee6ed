#pragma once

#include <juce_graphics/juce_graphics.h>

/** The frames of one image variant of a sprite, each an independent ARGB copy. Pixels left over
    when the image does not divide evenly into the grid are never shown. */
class SpriteSheet
{
public:
    /** Cuts the image into columns x rows frames; an invalid image gives frames of 0 x 0. */
    SpriteSheet (const juce::Image& source, int columns, int rows);

    /** The frame, or an opaque magenta image of one frame's size outside the grid. */
    const juce::Image& getFrame (int column, int row) const;

    int getColumns() const { return columns; }
    int getRows() const { return rows; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }

    static constexpr juce::uint32 missingColour = 0xffff00ff;

private:
    juce::Image source;
    int columns, rows;
    int frameWidth = 0, frameHeight = 0;
    juce::Array<juce::Image> frames;
    juce::Image missingFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteSheet)
};
