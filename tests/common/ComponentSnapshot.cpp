/*
 * Renders components to images, saves them, cuts frames from sprite sheets and compares image
 * regions pixel by pixel. The per-pixel regionMatches does the work. The constant-tolerance
 * overload and regionIsColour only build its inputs and call it. It reads both images through
 * argbAt and counts the pixels whose largest channel difference exceeds the tolerance.
 */
#include "ComponentSnapshot.h"

#include <cstdlib>

namespace qelo::test
{
namespace
{
// Packs a pixel as 0xAARRGGBB whatever the bitmap format. RGB gets opaque alpha, a single-channel
// pixel becomes alpha with zero colour, and an unknown format reads as 0.
juce::uint32 argbAt (const juce::Image::BitmapData& data, int x, int y)
{
    const auto* p = data.getPixelPointer (x, y);

    switch (data.pixelFormat)
    {
        case juce::Image::ARGB:
            return reinterpret_cast<const juce::PixelARGB*> (p)->getNativeARGB();
        case juce::Image::RGB:
        {
            const auto* rgb = reinterpret_cast<const juce::PixelRGB*> (p);
            return 0xff000000u | ((juce::uint32) rgb->getRed() << 16) | ((juce::uint32) rgb->getGreen() << 8) | rgb->getBlue();
        }
        case juce::Image::SingleChannel:
            return (juce::uint32) *p << 24;
        case juce::Image::UnknownFormat:
        default:
            return 0;
    }
}

// Largest absolute difference over the four bytes; 0xff102030 against 0xff0f2233 gives max(0, 1,
// 2, 3) = 3.
int largestChannelDifference (juce::uint32 a, juce::uint32 b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max (largest, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));
    return largest;
}

juce::String hex (juce::uint32 v) { return "0x" + juce::String::toHexString ((int) v).paddedLeft ('0', 8); }
} // namespace

juce::Image renderComponent (juce::Component& component, float scale)
{
    // The true argument keeps the image to the component's bounds, and a scale of 2 doubles the
    // image size.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File saveRender (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (QELO_RENDER_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // A JUCE FileOutputStream appends to an existing file, so the old render is deleted first. If
    // the stream fails to open, the returned file does not exist.
    file.deleteFile();

    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);

    return file;
}

juce::Image loadSheetFrame (const juce::File& png, int columns, int rows, int column, int row)
{
    const auto sheet = juce::ImageFileFormat::loadFrom (png);
    if (! sheet.isValid() || columns < 1 || rows < 1)
        return {};

    // The frame size comes from integer division. A 200 × 6400 sheet of 4 × 128 frames gives 50 ×
    // 50 frames, and frame (2, 3) starts at (100, 150).
    const auto w = sheet.getWidth() / columns;
    const auto h = sheet.getHeight() / rows;
    // createCopy gives the frame pixel data of its own, detached from the sheet.
    return sheet.getClippedImage ({ column * w, row * h, w, h }).createCopy();
}

juce::File artworkFile (const juce::String& product, const juce::String& fileName)
{
    return juce::File (QELO_ARTWORK_DIR).getChildFile (product).getChildFile (fileName);
}

testing::AssertionResult regionMatches (const juce::Image& render, juce::Rectangle<int> region,
                                        const juce::Image& expected, int tolerance)
{
    // The constant tolerance becomes a per-pixel function that always returns it.
    return regionMatches (render, region, expected, [tolerance] (int, int)
                          { return tolerance; });
}

testing::AssertionResult regionMatches (const juce::Image& render, juce::Rectangle<int> region,
                                        const juce::Image& expected, const std::function<int (int x, int y)>& toleranceAt)
{
    // Checks run in order: both images valid, region inside the render, region the size of the
    // expected image. Only then are pixels compared.
    if (! render.isValid() || ! expected.isValid())
        return testing::AssertionFailure() << "an image is invalid";

    if (! render.getBounds().contains (region))
        return testing::AssertionFailure() << "region " << region.toString() << " lies outside the "
                                           << render.getWidth() << " x " << render.getHeight() << " render";

    if (region.getWidth() != expected.getWidth() || region.getHeight() != expected.getHeight())
        return testing::AssertionFailure() << "region " << region.toString() << " is not the expected "
                                           << expected.getWidth() << " x " << expected.getHeight();

    const juce::Image::BitmapData a (render, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
    int differing = 0;
    juce::String first;

    for (int y = 0; y < region.getHeight(); ++y)
    {
        for (int x = 0; x < region.getWidth(); ++x)
        {
            const auto got = argbAt (a, region.getX() + x, region.getY() + y);
            const auto want = argbAt (b, x, y);

            // A difference equal to the tolerance passes; only larger ones count.
            if (const auto tolerance = toleranceAt (x, y); largestChannelDifference (got, want) > tolerance)
            {
                // Every differing pixel is counted, but only the first is described, in region
                // coordinates.
                if (differing++ == 0)
                    first << "(" << x << ", " << y << ") is " << hex (got) << ", expected " << hex (want) << " within " << tolerance;
            }
        }
    }

    if (differing > 0)
        return testing::AssertionFailure() << differing << " pixels differ by more than their tolerance; first " << first;

    return testing::AssertionSuccess();
}

testing::AssertionResult regionIsColour (const juce::Image& render, juce::Rectangle<int> region,
                                         juce::Colour colour, int tolerance)
{
    // An ARGB image filled with the colour. JUCE stores it premultiplied, which is what argbAt
    // reads back.
    juce::Image expected (juce::Image::ARGB, region.getWidth(), region.getHeight(), false);
    expected.clear (expected.getBounds(), colour);
    return regionMatches (render, region, expected, tolerance);
}
} // namespace qelo::test
