#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// Small readers for the files the artwork step writes, independent of the generator.
namespace ArtworkFiles
{
juce::File folder (const char* product);

struct PngHeader
{
    int width = 0, height = 0, bitDepth = 0, colourType = 0;
};

/** The IHDR fields, read straight from the file's bytes; nothing when it is no PNG. */
std::optional<PngHeader> readPngHeader (const juce::File& file);

struct Pixels
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // straight alpha, as stored

    const uint8_t* at (int x, int y) const { return rgba.data() + 4 * ((size_t) y * (size_t) width + (size_t) x); }
};

/** Decodes a PNG with libpng; nothing when it does not decode. */
std::optional<Pixels> decodePng (const juce::File& file);

struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator== (const Rect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

Rect readRect (const std::vector<uint8_t>& bytes, size_t offset);

/** Reference computation of one sprite's frame-information block, pixel by pixel. */
std::vector<Rect> referenceBlock (const Pixels& image, int columns, int rows, bool allSections);

/** OpenType tables of a font file. */
struct Font
{
    std::vector<uint8_t> bytes;

    bool hasCffSignature() const;
    juce::String name (int nameId) const;          // Windows Unicode name record
    bool mapsCharacter (juce::juce_wchar c) const; // through the Windows BMP cmap
};
} // namespace ArtworkFiles
