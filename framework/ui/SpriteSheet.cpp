/*
 * Cuts a sprite image into a grid of equal frames once, when the sheet is built, so getFrame is
 * only a lookup in a row-major array. The frame size is the image size divided by the grid,
 * rounded down. An invalid or too small image leaves 0 x 0 frames and an invalid missing frame.
 */
#include "SpriteSheet.h"

#include <cstring>

namespace
{
juce::Image copyFrame (juce::Image& source, juce::Rectangle<int> area)
{
    // Every frame is ARGB and starts cleared, so the copy fills a transparent image.
    juce::Image frame (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

    if (source.getFormat() == juce::Image::ARGB)
    {
        // Same pixel format: copy the rows as they are.
        const juce::Image::BitmapData from (source, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);
        // The byte count comes from the source stride, which matches the frame's because both are
        // ARGB.
        const auto rowBytes = (size_t) area.getWidth() * (size_t) from.pixelStride;

        for (int y = 0; y < area.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);
    }
    else
    {
        // Other source formats are converted by drawing the clipped area onto the ARGB frame.
        juce::Graphics g (frame);
        g.drawImageAt (source.getClippedImage (area), 0, 0);
    }

    return frame;
}
} // namespace

SpriteSheet::SpriteSheet (const juce::Image& image, int numColumns, int numRows)
    : source (image)
    , columns (juce::jmax (1, numColumns))
    , rows (juce::jmax (1, numRows))
{
    if (source.isValid())
    {
        // A 300 x 100 image split 3 x 2 gives 100 x 50 frames; with a 301-pixel width, the last
        // pixel column is never copied.
        frameWidth = source.getWidth() / columns;
        frameHeight = source.getHeight() / rows;
    }

    frames.ensureStorageAllocated (columns * rows);

    // Row-major order puts cell (c, r) at index c + r * columns, the index that getFrame reads.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            frames.add (frameWidth > 0 && frameHeight > 0
                            ? copyFrame (source, { c * frameWidth, r * frameHeight, frameWidth, frameHeight })
                            : juce::Image());

    if (frameWidth > 0 && frameHeight > 0)
    {
        missingFrame = juce::Image (juce::Image::RGB, frameWidth, frameHeight, false);
        missingFrame.clear (missingFrame.getBounds(), juce::Colour (missingColour));
    }
}

const juce::Image& SpriteSheet::getFrame (int column, int row) const
{
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return missingFrame;

    return frames.getReference (column + row * columns);
}
