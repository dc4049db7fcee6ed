#pragma once

#include "Manifest.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

/** The frame a painter is asked to draw, in base-image pixels. */
struct Frame
{
    int column = 0;
    int row = 0;
    float width = 0;
    float height = 0;

    juce::Rectangle<float> bounds() const noexcept { return { width, height }; }
};

/** Draws one frame of an image in base-image coordinates; the caller sets up the
    scale and the clip of the frame. */
using Painter = std::function<void (juce::Graphics&, const Frame&)>;

/** Pixels as they are stored in a PNG file: straight (not premultiplied) RGBA bytes. */
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes; // width * height * 4, row by row

    const uint8_t* pixel (int x, int y) const noexcept { return bytes.data() + 4 * ((size_t) y * (size_t) width + (size_t) x); }
};

namespace Sheet
{
/** Renders every frame of an image at an integer scale (1 = base size, 2 = "@2x"). */
juce::Image render (const ImageSpec& spec, const Painter& painter, int scale);

/** The straight-alpha bytes that a PNG file of this image holds. */
RgbaImage toRgba (const juce::Image& image);

/** Writes 8-bit RGBA PNG; throws std::runtime_error on failure. */
void writePng (const RgbaImage& image, const juce::File& file);
} // namespace Sheet
