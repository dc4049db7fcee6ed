#pragma once

#include "Sheet.h"

namespace SpriteInfo
{
/** Size in bytes of a sprite's frame-information block. */
size_t blockSize (int columns, int rows);

/** The frame-information block of one sprite sheet, computed from its base image:
    the visible bounds of every frame, the bounds of the pixels that differ between
    the columns of each row, and of the alpha that differs between the rows of each
    column, as little-endian int16 rectangles (left, top, right, bottom). */
std::vector<uint8_t> computeBlock (const RgbaImage& baseImage, int columns, int rows);
} // namespace SpriteInfo
