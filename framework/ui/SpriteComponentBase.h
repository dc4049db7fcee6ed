#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The sprite-drawing part of a component: which sprite, its grid, the frame shown, and the
    painting of that frame from the sheet that suits the display scale. The owner takes the size of
    one frame of the base image. */
class SpriteComponentBase
{
public:
    explicit SpriteComponentBase (juce::Component& owner);
    virtual ~SpriteComponentBase() = default;

    /** Takes the sprite's grid, resizes the owner to one frame (top-left kept) and repaints. */
    virtual void setSprite (const juce::String& name);

    /** Chooses a frame along the sheet's long axis: index down the rows when the sheet has more
        rows than columns, else along the columns; state across. Repaints only on change: the
        whole owner, or with repaintOnlyFrameChanges only where the two frames differ. */
    void setFrame (int index, int state);
    void setFrameColumnRow (int column, int row);

    /** Draws the current frame stretched into the area; nothing while the clip is empty. */
    void paintSprite (juce::Graphics& g, juce::Rectangle<float> area);
    void paintSprite (juce::Graphics& g);

    /** The owner's area where two frames differ in any decoded variant of the sheet, widened by a
        pixel for resampling at fractional scales; the whole owner while no variant is decoded or
        where the frames cannot be compared. */
    juce::Rectangle<int> getFrameChange (int column, int row, int otherColumn, int otherRow) const;

    /** Cuts the sheets of both variants now instead of at the first paint. */
    void preloadSprite();

    const juce::String& getSpriteName() const { return spriteName; }
    int getColumns() const { return columns; }
    int getRows() const { return rows; }
    int getFrameColumn() const { return frameColumn; }
    int getFrameRow() const { return frameRow; }

protected:
    juce::Component& owner;
    juce::String spriteName;
    int columns = 1, rows = 1;
    int frameColumn = 0, frameRow = 0;
    /** For owners that paint nothing but the frame, which then changes only where it differs. */
    bool repaintOnlyFrameChanges = false;
};
