/*
 * Builds a sprite sheet's frame-information block from its base RGBA image. computeBlock first
 * copies each frame into its own packed pixel and alpha buffers. It then measures rectangles with
 * differenceBounds: the visible area of each frame (its alpha against an all-zero plane), the
 * pixels that differ between every pair of columns within a row, and the alpha that differs
 * between every pair of rows within a column. append packs each rectangle as four little-endian
 * 16-bit values. blockSize gives the byte count that these loops produce.
 */
#include "SpriteInfo.h"

#include <algorithm>
#include <cstring>

namespace SpriteInfo
{
namespace
{
struct Bounds
{
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive; all 0 when empty
};

// Smallest rectangle holding every (x, y) of a w x h frame for which the rows of a and b
// differ; rows are compared whole first, which is the common case for these sheets.
template <typename Pixel>
Bounds differenceBounds (const Pixel* a, const Pixel* b, int w, int h)
{
    // left starts past the last column and the others at -1, so the first differing row sets all
    // four. If top is still -1 at the end, no row differed.
    int left = w, right = -1, top = -1, bottom = -1;

    for (int y = 0; y < h; ++y)
    {
        auto* ra = a + (size_t) y * (size_t) w;
        auto* rb = b + (size_t) y * (size_t) w;

        if (std::memcmp (ra, rb, sizeof (Pixel) * (size_t) w) == 0)
            continue;

        // Neither scan can run off the row, because memcmp has just found a difference somewhere
        // in it.
        int first = 0;
        while (ra[first] == rb[first])
            ++first;

        int last = w - 1;
        while (ra[last] == rb[last])
            --last;

        left = std::min (left, first);
        right = std::max (right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }

    if (top < 0)
        return {};

    // Right and bottom are exclusive: a single differing pixel at (3, 5) gives {3, 5, 4, 6}.
    return { left, top, right + 1, bottom + 1 };
}

Bounds visibleBounds (const uint8_t* alpha, int w, int h)
{
    std::vector<uint8_t> none ((size_t) w * (size_t) h, 0);
    return differenceBounds (alpha, none.data(), w, h);
}

void append (std::vector<uint8_t>& out, const Bounds& b)
{
    for (int v : { b.left, b.top, b.right, b.bottom })
    {
        // The cast through int16 keeps the two's-complement bits of a negative value; the low byte
        // is written first.
        auto value = (uint16_t) (int16_t) v;
        out.push_back ((uint8_t) (value & 0xff));
        out.push_back ((uint8_t) (value >> 8));
    }
}
} // namespace

size_t blockSize (int columns, int rows)
{
    const auto frames = (size_t) columns * (size_t) rows;
    // Each rectangle takes 8 bytes. Per frame there is one visible rectangle, plus one entry per
    // column (the row matrices are columns x columns for each row) and one per row. For 4 columns
    // and 2 rows this gives 8 x 8 x 7 = 448 bytes.
    return 8 * frames * (size_t) (1 + columns + rows);
}

std::vector<uint8_t> computeBlock (const RgbaImage& image, int columns, int rows)
{
    // This is integer division, so pixels past columns x w or rows x h are never read.
    const int w = image.width / columns;
    const int h = image.height / rows;
    const int n = columns * rows;
    const size_t area = (size_t) w * (size_t) h;

    // Each frame as its own contiguous copy: RGBA words and the alpha plane.
    std::vector<uint32_t> pixels (area * (size_t) n);
    std::vector<uint8_t> alphas (area * (size_t) n);

    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const auto index = (size_t) (column + row * columns);
            auto* px = pixels.data() + index * area;
            auto* al = alphas.data() + index * area;

            for (int y = 0; y < h; ++y)
            {
                auto* src = image.pixel (column * w, row * h + y);
                // Pixels are copied as 32-bit words, so the difference scan compares whole RGBA
                // pixels at once. The alpha plane is then picked out of byte 3 of each pixel.
                std::memcpy (px + (size_t) y * (size_t) w, src, (size_t) w * 4);

                for (int x = 0; x < w; ++x)
                    al[(size_t) y * (size_t) w + (size_t) x] = src[4 * x + 3];
            }
        }
    }

    // Frames are indexed row-major, just as in the copy loop above: frame (c, r) is number c + r x
    // columns.
    auto framePixels = [&] (int c, int r)
    { return pixels.data() + (size_t) (c + r * columns) * area; };
    auto frameAlpha = [&] (int c, int r)
    { return alphas.data() + (size_t) (c + r * columns) * area; };

    std::vector<uint8_t> out;
    out.reserve (blockSize (columns, rows));

    // The first section holds one visible rectangle per frame, in that same row-major order.
    for (int i = 0; i < n; ++i)
        append (out, visibleBounds (alphas.data() + (size_t) i * area, w, h));

    // Columns of each row: every pixel counts.
    std::vector<Bounds> pairs ((size_t) columns * (size_t) columns);

    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            // Each row's matrix is symmetric with an empty diagonal. Every entry is rewritten
            // before the row is appended, so reusing pairs across rows leaves nothing stale.
            pairs[(size_t) (c * columns + c)] = {};

            for (int c2 = c + 1; c2 < columns; ++c2)
                pairs[(size_t) (c * columns + c2)] = pairs[(size_t) (c2 * columns + c)] = differenceBounds (framePixels (c, r), framePixels (c2, r), w, h);
        }

        // The matrix is appended row-major: the bounds between columns c and c2 sit at c x columns
        // + c2.
        for (auto& b : pairs)
            append (out, b);
    }

    // Rows of each column: only the alpha counts.
    pairs.assign ((size_t) rows * (size_t) rows, {});

    for (int c = 0; c < columns; ++c)
    {
        for (int r = 0; r < rows; ++r)
        {
            // This is the same scheme for the rows of one column, but it compares only the alpha
            // planes, so a colour change with identical alpha counts as no difference.
            pairs[(size_t) (r * rows + r)] = {};

            for (int r2 = r + 1; r2 < rows; ++r2)
                pairs[(size_t) (r * rows + r2)] = pairs[(size_t) (r2 * rows + r)] = differenceBounds (frameAlpha (c, r), frameAlpha (c, r2), w, h);
        }

        for (auto& b : pairs)
            append (out, b);
    }

    // The three sections must add up to exactly blockSize, which is the size reserved above.
    jassert (out.size() == blockSize (columns, rows));
    return out;
}
} // namespace SpriteInfo
