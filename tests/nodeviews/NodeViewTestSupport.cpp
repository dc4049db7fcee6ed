/*
 * Shared helpers for the node-view tests: a scope that installs the node views and removes them
 * again, a guard that stops Xlib from ending the process, renderers that paint a component to an
 * image or to PNG files at 1x and 2x, colour matching that scores how far a pixel leans from the
 * background towards a target colour, and waits for a tree view to build its row components.
 * bestRowInColumn builds on coverage to find a drawn line within a window of rows.
 */
#include "NodeViewTestSupport.h"

#include <TestHelpers.h>
#include <nodeviews/NodeViews.h>
#include <tqfx/NodeViewFactory.h>

#include <dlfcn.h>

namespace nodeviewtest
{
ScopedNodeViews::ScopedNodeViews() { installNodeViews(); }
// Installing an empty factory takes the views away, so later tests get the plain behaviour again.
ScopedNodeViews::~ScopedNodeViews() { tqfx::NodeViewFactory::install ({}); }

void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    // Asking for the displays makes JUCE load Xlib; take it from there rather than linking it a
    // second time.
    juce::Desktop::getInstance().getDisplays();

    // RTLD_NOLOAD only returns a handle if the library is already loaded, which is why the
    // displays are asked for first.
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        // The installed handler returns 0 for every error, so no X error ends the process.
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*)
                        { return 0; });

        // Left open, so that the library stays loaded to the end and its frames can be named.
    }
}

juce::Image render (juce::Component& component, float scale)
{
    // The snapshot is clipped to the component's own bounds and painted at the given scale, so a
    // scale of 2 gives an image twice as large each way.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

void saveSnapshots (juce::Component& component, const juce::String& name)
{
    const juce::File dir (QELO_RENDER_DIR);
    dir.createDirectory();

    for (const auto scale : { 1, 2 })
    {
        const auto file = dir.getChildFile (name + "@" + juce::String (scale) + "x.png");
        // The old file is deleted first because juce::FileOutputStream writes after the end of an
        // existing file rather than replacing it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (render (component, (float) scale), out);
    }
}

float coverage (juce::Colour pixel, juce::Colour target, juce::Colour background)
{
    const float d[] = { (float) target.getRed() - background.getRed(),
                        (float) target.getGreen() - background.getGreen(),
                        (float) target.getBlue() - background.getBlue() };
    const float p[] = { (float) pixel.getRed() - background.getRed(),
                        (float) pixel.getGreen() - background.getGreen(),
                        (float) pixel.getBlue() - background.getBlue() };
    // The squared distance from background to target; zero when the two colours are the same, and
    // then nothing can be measured.
    const auto length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];

    if (length2 <= 0.0f)
        return 0.0f;

    // Off the line from background to target (another colour drawn there) counts against it.
    const auto along = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length2;
    const float off[] = { p[0] - along * d[0], p[1] - along * d[1], p[2] - along * d[2] };
    const auto offLength = std::sqrt (off[0] * off[0] + off[1] * off[1] + off[2] * off[2]);
    // The distance off the line, scaled by the line's length, is subtracted: (128, 128, 0) is 0.50
    // along but also 0.50 off, and so scores 0.
    return along - offLength / std::sqrt (length2);
}

ColumnMatch bestRowInColumn (const juce::Image& image, int x, int fromY, int toY, juce::Colour target, juce::Colour background)
{
    ColumnMatch best;

    // The row window is clamped to the image, so windows that run off the top or bottom are safe
    // to pass in.
    for (int y = juce::jmax (0, fromY); y <= juce::jmin (image.getHeight() - 1, toY); ++y)
    {
        const auto c = coverage (image.getPixelAt (x, y), target, background);

        // Only a strictly higher score replaces the best, so a tie keeps the upper row, and if no
        // row scores above zero the result stays at y = -1.
        if (c > best.coverage)
            best = { y, c };
    }

    return best;
}

juce::Component* rowComponent (juce::TreeView& tree, int row)
{
    if (auto* item = tree.getItemOnRow (row))
        if (auto* itemComponent = tree.getItemComponent (item))
            return itemComponent->getChildComponent (0);

    return nullptr;
}

bool waitForRows (juce::TreeView& tree, int numRows)
{
    // Returns pumpUntil's result; the check succeeds only once every one of the first numRows rows
    // has both an item and an item component.
    return qelo::test::pumpUntil ([&]
                                  {
                                      for (int i = 0; i < numRows; ++i)
                                          if (tree.getItemOnRow (i) == nullptr || tree.getItemComponent (tree.getItemOnRow (i)) == nullptr)
                                              return false;
                                      return true; });
}
} // namespace nodeviewtest
