/*
 * Turns painters into stored pixels. render draws every frame of a sheet into one ARGB image at an
 * integer scale. toRgba turns that image into straight-alpha RGBA bytes. writePng saves those
 * bytes as a PNG file. The calls run in that order, and toRgba reads each pixel as PixelARGB,
 * which matches the ARGB image that render creates.
 */
#include "Sheet.h"

#include <png.h>

#include <stdexcept>

namespace Sheet
{
juce::Image render (const ImageSpec& spec, const Painter& painter, int scale)
{
    // The image starts cleared, so any pixel a painter leaves untouched stays fully transparent.
    juce::Image image (juce::Image::ARGB, spec.width * scale, spec.height * scale, true, juce::SoftwareImageType());
    const auto frameWidth = spec.frameWidth();
    const auto frameHeight = spec.frameHeight();

    for (int row = 0; row < spec.rows; ++row)
    {
        for (int column = 0; column < spec.columns; ++column)
        {
            // Each frame gets a fresh Graphics, so no transform or clip carries over from the
            // previous frame. Translating and then scaling also scales the offset: at scale 2,
            // frame (1, 0) of a sheet with 40-pixel frames starts at x 80 of the image.
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::translation ((float) (column * frameWidth), (float) (row * frameHeight))
                                .scaled ((float) scale));
            // The clip is given in base coordinates and goes through the same transform, so a
            // painter cannot draw into a neighbouring frame.
            g.reduceClipRegion (0, 0, frameWidth, frameHeight);

            Frame frame { column, row, (float) frameWidth, (float) frameHeight };
            painter (g, frame);
        }
    }

    return image;
}

RgbaImage toRgba (const juce::Image& image)
{
    RgbaImage result;
    result.width = image.getWidth();
    result.height = image.getHeight();
    result.bytes.resize ((size_t) result.width * (size_t) result.height * 4);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    auto* out = result.bytes.data();

    for (int y = 0; y < result.height; ++y)
    {
        auto* line = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));

        for (int x = 0; x < result.width; ++x)
        {
            auto p = line[x];
            // JUCE stores premultiplied colour, while PNG stores straight alpha, so the alpha is
            // divided back out first.
            p.unpremultiply();
            *out++ = p.getRed();
            *out++ = p.getGreen();
            *out++ = p.getBlue();
            *out++ = p.getAlpha();
        }
    }

    return result;
}

void writePng (const RgbaImage& image, const juce::File& file)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32) image.width;
    png.height = (png_uint_32) image.height;
    png.format = PNG_FORMAT_RGBA;

    file.getParentDirectory().createDirectory();

    // A row stride of 0 lets libpng work it out from the width and format, which fits the tightly
    // packed rows of RgbaImage.
    if (! png_image_write_to_file (&png, file.getFullPathName().toRawUTF8(), 0, image.bytes.data(), 0, nullptr))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString() + ": " + png.message);
}
} // namespace Sheet
