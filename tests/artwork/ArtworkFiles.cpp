/*
 * Reads back what the artwork step writes, for tests: PNG headers from raw bytes, RGBA pixels
 * through libpng, little-endian rectangles, a pixel-by-pixel reference for sprite frame bounds,
 * and name and character-map lookups in OpenType fonts, which both locate their table through
 * findTable.
 */
#include "ArtworkFiles.h"

#include <png.h>

#include <algorithm>

namespace ArtworkFiles
{
namespace
{
uint32_t be32 (const uint8_t* p) { return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]; }
uint16_t be16 (const uint8_t* p) { return (uint16_t) (p[0] << 8 | p[1]); }
} // namespace

juce::File folder (const char* product)
{
    return juce::File (QELO_ARTWORK_DIR).getChildFile (product);
}

std::optional<PngHeader> readPngHeader (const juce::File& file)
{
    juce::MemoryBlock data;
    // 33 bytes cover the signature, the IHDR chunk's length and tag, its 13 data bytes and its
    // CRC, so every field read below lies inside the data.
    if (! file.loadFileAsData (data) || data.getSize() < 33)
        return {};

    auto* p = static_cast<const uint8_t*> (data.getData());
    const uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (! std::equal (signature, signature + 8, p) || std::string ((const char*) p + 12, 4) != "IHDR")
        return {};

    // Width and height are at 16 and 20, and bit depth and colour type are the single bytes at 24
    // and 25.
    return PngHeader { (int) be32 (p + 16), (int) be32 (p + 20), p[24], p[25] };
}

std::optional<Pixels> decodePng (const juce::File& file)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_file (&image, file.getFullPathName().toRawUTF8()))
        return {};

    // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer from it: four bytes a
    // pixel, so a 10 x 3 image needs 120 bytes.
    image.format = PNG_FORMAT_RGBA;
    Pixels pixels;
    pixels.width = (int) image.width;
    pixels.height = (int) image.height;
    pixels.rgba.resize (PNG_IMAGE_SIZE (image));

    if (! png_image_finish_read (&image, nullptr, pixels.rgba.data(), 0, nullptr))
    {
        png_image_free (&image);
        return {};
    }

    return pixels;
}

Rect readRect (const std::vector<uint8_t>& bytes, size_t offset)
{
    // Each value is sign-extended through int16_t, so the bytes 0xff 0xff read as -1, not 65535.
    auto value = [&] (size_t i)
    { return (int) (int16_t) (bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8); };
    return { value (0), value (1), value (2), value (3) };
}

std::vector<Rect> referenceBlock (const Pixels& image, int columns, int rows, bool allSections)
{
    // With 4 columns, a 100-pixel-wide image gives w = 25; any remainder pixels fall in no frame.
    const int w = image.width / columns, h = image.height / rows;

    auto bounds = [&] (auto differs)
    {
        // r stays -1 when no pixel differs, which gives the all-zero Rect; otherwise right and
        // bottom are one past the last differing pixel.
        int l = w, t = h, r = -1, b = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (differs (x, y))
                {
                    l = std::min (l, x);
                    t = std::min (t, y);
                    r = std::max (r, x);
                    b = std::max (b, y);
                }
        return r < 0 ? Rect {} : Rect { l, t, r + 1, b + 1 };
    };

    auto pixel = [&] (int c, int r, int x, int y)
    { return image.at (c * w + x, r * h + y); };
    std::vector<Rect> block;

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            block.push_back (bounds ([&] (int x, int y)
                                     { return pixel (c, r, x, y)[3] != 0; }));

    if (! allSections)
        return block;

    // Each frame is then compared with every frame of its row, itself included, on all four bytes,
    // and with every frame of its column on alpha alone: 2 columns and 3 rows give 6 + 12 + 18 =
    // 36 boxes.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int c2 = 0; c2 < columns; ++c2)
                block.push_back (bounds ([&] (int x, int y)
                                         { return ! std::equal (pixel (c, r, x, y), pixel (c, r, x, y) + 4, pixel (c2, r, x, y)); }));

    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            for (int r2 = 0; r2 < rows; ++r2)
                block.push_back (bounds ([&] (int x, int y)
                                         { return pixel (c, r, x, y)[3] != pixel (c, r2, x, y)[3]; }));

    return block;
}

bool Font::hasCffSignature() const
{
    return bytes.size() > 12 && std::string ((const char*) bytes.data(), 4) == "OTTO";
}

namespace
{
const uint8_t* findTable (const std::vector<uint8_t>& bytes, const char* tag, size_t& length)
{
    if (bytes.size() < 12)
        return nullptr;

    // The count sits at offset 4, and 16-byte records start at 12, with offset and length at +8
    // and +12; the first record with the tag wins.
    const int numTables = be16 (bytes.data() + 4);
    for (int i = 0; i < numTables; ++i)
    {
        auto* record = bytes.data() + 12 + 16 * i;
        if (record + 16 > bytes.data() + bytes.size())
            return nullptr;

        if (std::string ((const char*) record, 4) == tag)
        {
            auto offset = be32 (record + 8);
            length = be32 (record + 12);
            return offset + length <= bytes.size() ? bytes.data() + offset : nullptr;
        }
    }

    return nullptr;
}
} // namespace

juce::String Font::name (int nameId) const
{
    size_t length = 0;
    auto* table = findTable (bytes, "name", length);
    if (table == nullptr)
        return {};

    // Counts and offsets here are relative to the table; 12-byte records start at +6, and the
    // first one matching platform, encoding, language and id is read.
    const int count = be16 (table + 2);
    const int storage = be16 (table + 4);

    for (int i = 0; i < count; ++i)
    {
        auto* record = table + 6 + 12 * i;
        if (be16 (record) == 3 && be16 (record + 2) == 1 && be16 (record + 4) == 0x409 && be16 (record + 6) == nameId)
        {
            // The text is UTF-16 big-endian; j + 1 < length reads whole code units only.
            auto* text = table + storage + be16 (record + 10);
            juce::String result;
            for (int j = 0; j + 1 < be16 (record + 8); j += 2)
                result += (juce::juce_wchar) be16 (text + j);
            return result;
        }
    }

    return {};
}

bool Font::mapsCharacter (juce::juce_wchar c) const
{
    size_t length = 0;
    auto* cmap = findTable (bytes, "cmap", length);
    if (cmap == nullptr || c > 0xffff)
        return false;

    const int numSubtables = be16 (cmap + 2);
    for (int i = 0; i < numSubtables; ++i)
    {
        auto* record = cmap + 4 + 8 * i;
        auto* sub = cmap + be32 (record + 4);

        if (be16 (record) != 3 || be16 (record + 2) != 1 || be16 (sub) != 4)
            continue;

        // format 4: segments of character ranges
        const int segments = be16 (sub + 6) / 2;
        // The segment count is stored doubled at +6, and a two-byte pad follows the end codes.
        auto* ends = sub + 14;
        auto* starts = ends + 2 * segments + 2;
        auto* deltas = starts + 2 * segments;
        auto* rangeOffsets = deltas + 2 * segments;

        for (int s = 0; s < segments; ++s)
        {
            if (c > be16 (ends + 2 * s) || c < be16 (starts + 2 * s))
                continue;

            const int rangeOffset = be16 (rangeOffsets + 2 * s);
            int glyph = 0;
            // For example, c = 0x41 with a delta of 0xffe3 gives (65 + 65507) & 0xffff = 36. A
            // nonzero range offset is a byte offset from its own slot into the glyph array.
            if (rangeOffset == 0)
                glyph = (int) ((c + be16 (deltas + 2 * s)) & 0xffff);
            else
            {
                auto* glyphIndex = rangeOffsets + 2 * s + rangeOffset + 2 * (c - be16 (starts + 2 * s));
                glyph = be16 (glyphIndex);
                if (glyph != 0)
                    glyph = (glyph + be16 (deltas + 2 * s)) & 0xffff;
            }
            // Glyph 0 counts as unmapped, and the first segment containing c decides the answer.
            return glyph != 0;
        }
    }

    return false;
}
} // namespace ArtworkFiles
