/*
 * Holds the sprite state that a component mixes in, and draws the chosen frame from a sheet that
 * GraphicsResource provides. setSprite reads the grid and sizes the owner to one frame. setFrame
 * maps an index and a state onto that grid and passes them to setFrameColumnRow. setFrameColumnRow
 * stores the cell and repaints either the whole owner or, with repaintOnlyFrameChanges, only the
 * rows that getFrameChange finds different. paintSprite later draws whichever cell was stored
 * last.
 */
#include "SpriteComponentBase.h"

#include "GraphicsResource.h"

#include <cmath>
#include <cstring>

SpriteComponentBase::SpriteComponentBase (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
}

void SpriteComponentBase::setSprite (const juce::String& name)
{
    auto* resources = GraphicsResource::getInstance();
    spriteName = name;

    const auto grid = resources->getSpriteGrid (name);
    // An image outside the sprite table reports a 0 grid; treating it as 1 x 1 keeps the step
    // count jmax (columns, rows) at least 1 for sliders and meters.
    columns = juce::jmax (1, grid.x);
    rows = juce::jmax (1, grid.y);

    const auto frame = resources->getFrameBounds (name);
    owner.setBounds (owner.getX(), owner.getY(), frame.getWidth(), frame.getHeight());
    owner.repaint();
}

void SpriteComponentBase::setFrame (int index, int state)
{
    // The index runs along the long axis. A sheet with columns 1 and rows 10 calls
    // setFrameColumnRow (state, index); a sheet with 10 columns and 1 row, or a square sheet,
    // calls (index, state).
    if (columns < rows)
        setFrameColumnRow (state, index);
    else
        setFrameColumnRow (index, state);
}

void SpriteComponentBase::setFrameColumnRow (int column, int row)
{
    if (column == frameColumn && row == frameRow)
        return;

    // The dirty area is computed from the old and the new cells before the new cell is stored.
    const auto changed = repaintOnlyFrameChanges ? getFrameChange (frameColumn, frameRow, column, row) : owner.getLocalBounds();
    frameColumn = column;
    frameRow = row;

    // An empty area means the two frames match in every compared variant, so no repaint is needed.
    if (! changed.isEmpty())
        owner.repaint (changed);
}

juce::Rectangle<int> SpriteComponentBase::getFrameChange (int column, int row, int otherColumn, int otherRow) const
{
    const auto whole = owner.getLocalBounds();
    auto* resources = GraphicsResource::getInstance();
    // With nothing to compare against, the whole owner is treated as changed.
    if (spriteName.isEmpty() || resources == nullptr)
        return whole;

    juce::Rectangle<int> changed;
    auto compared = false;

    // Variants that are not yet decoded are skipped.
    for (int variant = 0; variant < 2; ++variant)
    {
        if (! resources->isDecoded (spriteName, variant))
            continue;

        const auto& sheet = resources->getSpriteSheet (spriteName, variant);
        const auto& a = sheet.getFrame (column, row);
        const auto& b = sheet.getFrame (otherColumn, otherRow);
        // Frames of different format or size cannot be compared row by row. An out-of-grid cell
        // returns the RGB missing frame, whose format differs from the ARGB frames, so it always
        // falls back to the whole owner.
        if (! a.isValid() || a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
            return whole;

        // The rows that differ, across the whole width.
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        // memcmp over each pixel row, so a single differing byte marks that row as changed.
        const auto rowBytes = (size_t) (pa.width * pa.pixelStride);
        int first = -1, last = -1;

        for (int y = 0; y < pa.height; ++y)
        {
            if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), rowBytes) != 0)
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        }

        compared = true;
        if (first < 0)
            continue;

        // Sheet rows map to owner pixels by the height ratio. A 100-row frame in a 50-pixel owner
        // gives scale 0.5, so changed rows 10 to 19 become top floor (5) and bottom ceil (10), a
        // band 5 pixels high.
        const auto scale = (float) whole.getHeight() / (float) pa.height;
        const auto top = (int) std::floor ((float) first * scale);
        const auto bottom = (int) std::ceil ((float) (last + 1) * scale);
        // The union over both variants repaints any row that differs at either scale.
        changed = changed.getUnion ({ 0, top, whole.getWidth(), bottom - top });
    }

    if (! compared)
        return whole;

    // The intersection keeps the widened band inside the owner; a band starting at 0 does not grow
    // to -1.
    return changed.isEmpty() ? changed : changed.expanded (0, 1).getIntersection (whole);
}

void SpriteComponentBase::paintSprite (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (spriteName.isEmpty() || g.getClipBounds().isEmpty())
        return;

    const auto& frame = GraphicsResource::getInstance()->getSpriteSheet (spriteName, g).getFrame (frameColumn, frameRow);

    // A sheet with 0 x 0 frames yields an invalid frame, which draws nothing.
    if (frame.isValid())
        g.drawImage (frame, area, juce::RectanglePlacement::stretchToFit);
}

void SpriteComponentBase::paintSprite (juce::Graphics& g)
{
    paintSprite (g, owner.getLocalBounds().toFloat());
}

void SpriteComponentBase::preloadSprite()
{
    auto* resources = GraphicsResource::getInstance();
    // Requesting both variants here cuts their sheets before any paint needs them.
    resources->getSpriteSheet (spriteName, 0);
    resources->getSpriteSheet (spriteName, 1);
}
