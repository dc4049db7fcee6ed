/*
 * Draws the rider's history, meaning the level area, its outline and the gain line, under the
 * target, minimum and maximum lines and a fading strip of the editor background. History entries
 * are drawn by buildHistoryPaths into three single-channel masks at device resolution with a
 * margin. Old content is scrolled left by whole device pixels, and only the newest columns are
 * painted again. Changed bands become rectangles in staleFrame and staleGain, which paint turns
 * into an opaque frame image and a coloured gain image before drawing each layer pixel for pixel.
 * cachedScale ties it all together: a new scale at paint rebuilds every image. Parameter and
 * history notifications only request work, which paint runs first.
 */
#include "RiderDisplay.h"

#include "RiderScale.h"

#include <rider/OmbrelAudioProcessor.h>
#include <ui/GraphicsResource.h>

#include <cmath>
#include <cstring>

namespace
{
// Index 0 is the minimum gain, 1 the maximum and 2 the target; i must be below numLineParameters.
juce::AudioProcessorParameter* lineParameters (OmbrelAudioProcessor& p, int i)
{
    juce::AudioProcessorParameter* parameters[] = { p.minGain, p.maxGain, p.targetLevel };
    return parameters[i];
}

constexpr int numLineParameters = 3;

/** Whether n bytes at a and b differ. */
bool bytesDiffer (const juce::uint8* a, const juce::uint8* b, int n) noexcept
{
    // Compares 8 bytes at a time, with memcpy so the reads need no alignment, then the tail one
    // byte at a time. For n = 19 that is two words and three bytes; n = 0 gives false.
    juce::uint64 difference = 0;
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        juce::uint64 x, y;
        std::memcpy (&x, a + i, 8);
        std::memcpy (&y, b + i, 8);
        difference |= x ^ y;
    }

    for (; i < n; ++i)
        difference |= (juce::uint64) (a[i] ^ b[i]);

    return difference != 0;
}

// Same word-then-tail scheme as bytesDiffer, ORing the bytes instead of their differences.
bool anyNonZero (const juce::uint8* p, int n) noexcept
{
    juce::uint64 bits = 0;
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        juce::uint64 x;
        std::memcpy (&x, p + i, 8);
        bits |= x;
    }

    for (; i < n; ++i)
        bits |= p[i];

    return bits != 0;
}

/** The rows of a mask that hold anything in columns [x, x + w). */
juce::Range<int> rowsWithContent (const juce::Image& mask, int x, int w)
{
    // Scans every row and returns a half-open range. If rows 5 and 9 hold anything, the result is
    // 5 to 10; a mask with nothing in the columns gives an empty range. x + w must stay within the
    // mask's width.
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    int top = -1, bottom = -1;

    for (int y = 0; y < pixels.height; ++y)
    {
        if (anyNonZero (pixels.getLinePointer (y) + x, w))
        {
            if (top < 0)
                top = y;
            bottom = y + 1;
        }
    }

    return top < 0 ? juce::Range<int>() : juce::Range<int> (top, bottom);
}

/** Marks the bands of each row in rows whose columns [0, l) change when every column x takes
    the content of column x + f. */
void markScrollChanges (const juce::Image& mask, juce::Range<int> rows, int f, int l, int bandWidth, std::vector<juce::uint8>& changes)
{
    // Flags are stored band by band (index band * height + y), so each band's rows lie together,
    // which is how collectChangedAreas reads them. Row bytes x and x + f are compared before the
    // mask moves, so l + f must not exceed the width.
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    const auto height = pixels.height;

    for (int y = rows.getStart(); y < rows.getEnd(); ++y)
    {
        const auto* line = pixels.getLinePointer (y);

        // With l = 100 and 16-byte bands, the fast loop covers bands 0 to 5 (96 bytes), and the
        // loop below handles band 6 with the last 4 bytes.
        int band = 0, x = 0;

        // Whole bands of 16 bytes (nearly all of them) in two words each.
        if (bandWidth == 16)
        {
            for (; x + 16 <= l; ++band, x += 16)
            {
                juce::uint64 a[2], b[2];
                std::memcpy (a, line + x, 16);
                std::memcpy (b, line + x + f, 16);
                if (((a[0] ^ b[0]) | (a[1] ^ b[1])) != 0)
                    changes[(size_t) (band * height + y)] = 1;
            }
        }

        for (; x < l; ++band, x += bandWidth)
            if (bytesDiffer (line + x, line + x + f, juce::jmin (bandWidth, l - x)))
                changes[(size_t) (band * height + y)] = 1;
    }
}

/** Marks the bands of the columns [l, W) that differ from their old content (old rows of W - l
    bytes, from the given one on). */
void markColumnChanges (const juce::Image& mask, const juce::uint8* old, int l, int bandWidth, std::vector<juce::uint8>& changes)
{
    // The saved rows are laid out back to back, W - l bytes each, in row order. Bands are counted
    // from column 0 of the mask, so the first band here can be partial. With l = 100 and 16-byte
    // bands, the first pass covers 12 bytes of band 6, and band 7 starts at 112.
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    const auto width = pixels.width - l;

    for (int y = 0; y < pixels.height; ++y, old += width)
    {
        const auto* line = pixels.getLinePointer (y) + l;

        for (int x = 0; x < width;)
        {
            // Bands keep their places in the mask.
            const auto band = (l + x) / bandWidth;
            const auto n = juce::jmin (width - x, (band + 1) * bandWidth - (l + x));
            if (bytesDiffer (line + x, old + x, n))
                changes[(size_t) (band * pixels.height + y)] = 1;
            x += n;
        }
    }
}
} // namespace

// Both update helpers wrap a callback: linesUpdate recomputes the line rows, and historyUpdate
// drops the masks so the next paint rebuilds them at its scale.
RiderDisplay::RiderDisplay (OmbrelAudioProcessor& p)
    : processor (p)
    , rider (*p.rider)
    , linesUpdate ([this]
                   { updateLinePositions(); })
    , historyUpdate ([this]
                     {
                         invalidateImages();
                         repaint(); })
{
    // Neither this component nor its children take mouse clicks, so clicks reach whatever lies
    // beneath.
    setInterceptsMouseClicks (false, false);
    // Opaque: drawLayers either draws the full frame image or fills black.
    setOpaque (true);

    for (int i = 0; i < numLineParameters; ++i)
        lineParameters (processor, i)->addListener (this);

    rider.addListener (this);

    // The listeners are added before assigning, so the assignment reaches valueChanged, which
    // starts the timer.
    refreshRate.addListener (this);
    paused.addListener (this);
    refreshRate = 60;
    paused = false;
}

// Undoes every registration made in the constructor, then stops the timer.
RiderDisplay::~RiderDisplay()
{
    for (int i = 0; i < numLineParameters; ++i)
        lineParameters (processor, i)->removeListener (this);

    rider.removeListener (this);
    releaseMasks();
    backgroundStrip = {};
    stopTimer();
}

//==============================================================================
void RiderDisplay::parameterValueChanged (int, float)
{
    // Host automation arrives on the audio thread: there only a flag is raised.
    linesUpdate.runHereOrRequest();
}

void RiderDisplay::historyChanged()
{
    // Called under the rider's history lock, possibly on the audio thread.
    historyUpdate.runHereOrRequest();
}

// Only refreshRate matters here. At 60 the interval is 1000 / 60 = 16 ms, and a rate of 0 or less
// is clamped to 1, giving 1000 ms. Setting nextUpdateTicks to the minimum makes the next tick
// update at once.
void RiderDisplay::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (refreshRate))
    {
        startTimer (1000 / juce::jmax (1, (int) refreshRate.getValue()));
        nextUpdateTicks = std::numeric_limits<juce::int64>::min();
    }
}

void RiderDisplay::timerCallback()
{
    // Until the first paint at a scale there are no masks to update: that paint draws it all.
    if (cachedScale <= 0.0f || ! levelFillImage.isValid())
    {
        // The repaint makes paint build the masks at the device scale.
        repaint();
        return;
    }

    if ((bool) paused.getValue())
        return;

    // The update asks for a repaint of what it changed, and nothing when nothing moved.
    const auto now = juce::Time::getHighResolutionTicks();

    // The timer may tick faster than refreshRate allows; the tick deadline limits the updates, and
    // paint shares that deadline.
    if (now >= nextUpdateTicks && isShowingNow (now))
    {
        buildHistoryPaths();
        nextUpdateTicks = now + (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() / juce::jmax (1, (int) refreshRate.getValue()));
    }
}

// Caches isShowing for 1 / showingChecksPerSecond of a second; the cheaper isVisible is asked
// every time.
bool RiderDisplay::isShowingNow (juce::int64 now)
{
    // Whether the window is minimised is a round trip to the X server: asked a few times a second.
    if (now >= nextShowingCheckTicks)
    {
        showing = isShowing();
        nextShowingCheckTicks = now + juce::Time::getHighResolutionTicksPerSecond() / showingChecksPerSecond;
    }

    return showing && isVisible();
}

//==============================================================================
void RiderDisplay::updateLinePositions()
{
    // The lines are 628 wide from x -106, so they end at 522, the display's width in the editor
    // layout.
    const auto rows = RiderScale::lineRows (processor.targetLevel->get(), processor.minGain->get(), processor.maxGain->get());

    // The lines start under the handle strip left of the display.
    targetLineBounds = { -106, rows.target, 628, 1 };
    minLineBounds = { -106, rows.minimum, 628, 1 };
    maxLineBounds = { -106, rows.maximum, 628, 1 };
    repaint();
}

// Empty row ranges make composeFrame and drawLayers skip the mask layers until new masks are
// drawn; the frame, the background patch and the strip are kept.
void RiderDisplay::releaseMasks()
{
    levelFillImage = {};
    levelLineImage = {};
    gainImage = {};
    gainColoured = {};
    levelRows = gainRows = {};
    staleFrame.clear();
    staleGain.clear();
}

// A cachedScale of -1 never equals the paint scale, so the next paint rebuilds everything, and
// timerCallback only repaints until then.
void RiderDisplay::invalidateImages()
{
    lastDrawnTime = nothingDrawn;
    cachedScale = -1.0f;
    releaseMasks();
}

// Resetting the strip makes paint rebuild it even when the scale is unchanged.
void RiderDisplay::resized()
{
    updateLinePositions();
    invalidateImages();

    const auto w = (float) getWidth(), h = (float) getHeight();

    // Opaque at the right edge (now), fading out into the past.
    gainGradient = juce::ColourGradient (juce::Colour (0xff41f4ff), w, 0.0f, juce::Colour (0x00508bff), 0.0f, 0.0f, false);
    gainGradient.addColour (0.5, juce::Colour (0xc0508bff));

    // Vertical: one colour per row, from the top of the display to its bottom.
    levelFillGradient = juce::ColourGradient (juce::Colour (0x471d92ff), 0.0f, 0.0f, juce::Colour (0x2b1a91ff), 0.0f, h, false);
    levelLineColour = juce::Colour (0x4c43a0e3);
    backgroundStrip = {};
}

// Any other value gives the level fill mask.
const juce::Image& RiderDisplay::getMask (Mask which) const
{
    switch (which)
    {
        case Mask::levelLine:
            return levelLineImage;
        case Mask::gain:
            return gainImage;
        case Mask::levelFill:
        default:
            return levelFillImage;
    }
}

// Higher levels lie further up: zeroDecibelY minus pixelsPerDecibel for each decibel above zero.
float RiderDisplay::targetLineY() const
{
    return RiderScale::zeroDecibelY - RiderScale::pixelsPerDecibel * RiderScale::decibels (processor.targetLevel->get());
}

//==============================================================================
void RiderDisplay::buildBackgroundStrip (juce::Graphics& g)
{
    // f is how many background-image pixels make up one logical pixel in the chosen variant. With
    // f = 2, a display at x 122 takes its strip from x 244 of the image.
    auto* resources = GraphicsResource::getInstance();
    const auto variant = resources->chooseVariant (g);
    const auto f = variant + 1;
    const auto bounds = getBoundsInParent();

    const auto& background = resources->getImage ("background", variant);
    const juce::Rectangle<int> area (f * bounds.getX(), f * bounds.getY(), stripWidth * f, f * bounds.getHeight());
    // createCopy gives the strip pixels of its own, so the fade below cannot alter the shared
    // background image.
    backgroundStrip = background.isValid() ? background.getClippedImage (area).convertedToFormat (juce::Image::ARGB).createCopy()
                                           : juce::Image();

    if (backgroundStrip.isValid())
    {
        juce::Image::BitmapData pixels (backgroundStrip, juce::Image::BitmapData::readWrite);
        const auto fadeStart = stripOpaqueWidth * f;
        const auto fadeLength = (float) ((stripWidth - stripOpaqueWidth) * f);

        for (int x = fadeStart; x < juce::jmin (stripWidth * f, pixels.width); ++x)
        {
            // Alpha falls linearly from 1 at fadeStart towards 0 at the strip's right edge.
            const auto factor = 1.0f - (float) (x - fadeStart) / fadeLength;
            for (int y = 0; y < pixels.height; ++y)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->multiplyAlpha (factor);
        }
    }

    backgroundStripBounds = { 0.0f, 0.0f, (float) stripWidth, (float) getHeight() };
}

void RiderDisplay::buildMinMaxLine (const juce::Image& sprite, float scale)
{
    // One picture at the minimum line's size, which both the minimum and the maximum lines use.
    minMaxLine = pictureAtDeviceSize (sprite, minLineBounds.withZeroOrigin(), scale);
}

// The picture is the device size of bounds, at least 1 by 1. For 628 by 1 at scale 1.5, it is 942
// by 2.
juce::Image RiderDisplay::pictureAtDeviceSize (const juce::Image& image, juce::Rectangle<int> bounds, float scale)
{
    const auto area = bounds.withZeroOrigin().toFloat();
    const auto size = (area * scale).getSmallestIntegerContainer();
    juce::Image picture (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);

    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.drawImage (image, area);
    return picture;
}

void RiderDisplay::buildBackgroundPatch (juce::Graphics& g, float scale)
{
    auto* resources = GraphicsResource::getInstance();
    const auto variant = resources->chooseVariant (g);
    const auto f = variant + 1;
    const auto bounds = getBoundsInParent();
    const auto& background = resources->getImage ("background", variant);

    // frameImage and filledPatch share the patch's size. staleFrame covers all of it, so the first
    // composeFrame fills the whole frame.
    const auto size = juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * scale, (float) getHeight() * scale).getSmallestIntegerContainer();
    backgroundPatch = juce::Image (juce::Image::RGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);
    frameImage = juce::Image (juce::Image::RGB, backgroundPatch.getWidth(), backgroundPatch.getHeight(), true);
    filledPatch = juce::Image (juce::Image::RGB, backgroundPatch.getWidth(), backgroundPatch.getHeight(), true);
    staleFrame = frameImage.getBounds();

    if (background.isValid())
    {
        juce::Graphics pg (backgroundPatch);
        pg.drawImage (background, 0, 0, backgroundPatch.getWidth(), backgroundPatch.getHeight(),
                      f * bounds.getX(), f * bounds.getY(), f * bounds.getWidth(), f * bounds.getHeight());
    }

    // Inside the level area (most of it) the row's colour goes over the background as is.
    const juce::Image::BitmapData from (backgroundPatch, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (filledPatch, juce::Image::BitmapData::writeOnly);

    // filledPatch is each row's premultiplied colour over the background. With a row alpha of 71,
    // keep is 185, and a background red of 100 becomes 72 plus the row's red, capped at 255. Rows
    // past the colour table get a transparent colour, which keeps the background exactly. This
    // relies on allocateMasks having filled levelRowColours first.
    for (int y = 0; y < to.height; ++y)
    {
        // Mask row y + maskMargin lies under frame row y, since the masks carry a margin on every
        // side.
        const auto maskRow = (size_t) (y + maskMargin);
        const auto rowColour = maskRow < levelRowColours.size() ? levelRowColours[maskRow] : juce::PixelARGB();
        const auto keep = 256 - (int) rowColour.getAlpha();
        const auto* in = reinterpret_cast<const juce::PixelRGB*> (from.getLinePointer (y));
        auto* out = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (y));

        for (int x = 0; x < to.width; ++x)
            out[x].setARGB (255,
                            (juce::uint8) juce::jmin (255, rowColour.getRed() + ((in[x].getRed() * keep) >> 8)),
                            (juce::uint8) juce::jmin (255, rowColour.getGreen() + ((in[x].getGreen() * keep) >> 8)),
                            (juce::uint8) juce::jmin (255, rowColour.getBlue() + ((in[x].getBlue() * keep) >> 8)));
    }
}

// Each stale rectangle is first copied from the background. Rows inside levelRows then get the
// fill and the outline. Frame column x reads mask column x + maskMargin, and maskColumns keeps
// those reads inside the mask.
void RiderDisplay::composeFrame (const juce::RectangleList<int>& area)
{
    if (! frameImage.isValid())
        return;

    const juce::Image::BitmapData background (backgroundPatch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData filled (filledPatch, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);

    const auto haveLevel = levelFillImage.isValid() && ! levelRows.isEmpty();
    // Without masks these read the patch, which is never used, since every row continues before
    // the mask code.
    const juce::Image::BitmapData fill (haveLevel ? levelFillImage : backgroundPatch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData line (haveLevel ? levelLineImage : backgroundPatch, juce::Image::BitmapData::readOnly);
    const auto lineColour = levelLineColour.getPixelARGB();
    const auto maskColumns = haveLevel ? fill.width - maskMargin : 0;

    for (auto r : area)
    {
        r = r.getIntersection (frameImage.getBounds());

        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto maskRow = y + maskMargin;
            auto* out = reinterpret_cast<juce::PixelRGB*> (frame.getPixelPointer (0, y));
            std::memcpy (out + r.getX(), background.getPixelPointer (r.getX(), y), (size_t) (r.getWidth() * frame.pixelStride));

            if (! haveLevel || ! levelRows.contains (maskRow))
                continue;

            const auto* inside = reinterpret_cast<const juce::PixelRGB*> (filled.getPixelPointer (0, y));
            const auto* fillAlpha = fill.getLinePointer (maskRow) + maskMargin;
            const auto* lineAlpha = line.getLinePointer (maskRow) + maskMargin;
            const auto rowColour = levelRowColours[(size_t) maskRow];

            // The fill as the gradient through its mask, then the outline's colour through its own.
            // Runs of 8 pixels outside the outline that the fill leaves out or covers wholly (most
            // of them) are the background or the filled picture as they are.
            const auto end = juce::jmin (r.getRight(), maskColumns);
            for (int x = r.getX(); x < end; ++x)
            {
                while (x + 8 <= end)
                {
                    juce::uint64 fills, lines;
                    std::memcpy (&fills, fillAlpha + x, 8);
                    std::memcpy (&lines, lineAlpha + x, 8);

                    // Leaves the fast path on any outline pixel or on a partly filled run; an
                    // all-zero fill keeps the background already copied.
                    if (lines != 0 || (fills != 0 && fills != ~juce::uint64 (0)))
                        break;

                    if (fills != 0)
                        std::memcpy (out + x, inside + x, 8 * sizeof (juce::PixelRGB));
                    x += 8;
                }

                if (x >= end)
                    break;

                // A full fill equals the precomputed filled patch; a partial one blends the row
                // colour scaled by the mask.
                if (const auto a = fillAlpha[x]; a == 255)
                {
                    out[x] = inside[x];
                }
                else if (a != 0)
                {
                    auto p = rowColour;
                    p.multiplyAlpha ((int) a);
                    out[x].blend (p);
                }

                if (const auto a = lineAlpha[x]; a != 0)
                {
                    auto p = lineColour;
                    p.multiplyAlpha ((int) a);
                    out[x].blend (p);
                }
            }
        }
    }
}

void RiderDisplay::updateTimeScale (float scale)
{
    const auto historySeconds = (double) rider.historyLength->get();
    const auto width = (double) getWidth() * (double) scale;

    // Rounded to whole samples. For example, a history length of 10 at 48000 Hz over 522 pixels at
    // scale 2 gives 480000 / 1044, about 459.8, so 460. A sample rate of 0 gives 0, and
    // buildHistoryPaths then draws nothing.
    samplesPerPixel = width > 0.0 ? (double) juce::roundToInt (historySeconds * processor.getSampleRate() / width) : 0.0;
    scrollRemainder = 0.0;
    // The minimum tick makes the next timer tick or paint update at once.
    nextUpdateTicks = std::numeric_limits<juce::int64>::min();
}

void RiderDisplay::buildHistoryPaths()
{
    const auto W = levelFillImage.isValid() ? levelFillImage.getWidth() : 0;

    // Without a sample rate there is no time scale to draw on.
    if (W == 0 || samplesPerPixel <= 0.0)
        return;

    const auto newest = rider.getNewestHistoryEntry().time;

    if (newest == lastDrawnTime)
        return;

    // Less than a whole device pixel: nothing moves, and the next update measures again from the
    // same time, so the fraction is not carried twice.
    const auto c = juce::jlimit (0.0, (double) W, (double) (newest - lastDrawnTime) / samplesPerPixel);
    const auto owed = scrollRemainder + c;
    const auto f = juce::jmin (W, (int) std::floor (owed));

    if (f == 0)
        return;

    scrollRemainder = owed - f;

    const auto H = levelFillImage.getHeight();
    // The columns from l onwards are painted again: the f new ones plus overlapColumns more. l is
    // 0 when nothing old is kept.
    const auto l = juce::jmax (0, W - f - overlapColumns);
    juce::Image* const masks[] = { &levelFillImage, &levelLineImage, &gainImage };

    // A partial repaint: what moving the old content changes, and the old content of the columns
    // repainted. Rows outside the ones with content stay empty and need no moving.
    if (l > 0)
    {
        // Rounded up: 1060 columns in 16-column bands make 67 bands. Every flag starts at 0.
        const auto bands = (size_t) ((W + bandWidth - 1) / bandWidth);
        levelChanges.assign (bands * (size_t) H, 0);
        gainChanges.assign (bands * (size_t) H, 0);
        // Marked before the masks move: each kept column is compared with the column f further
        // right that will replace it.
        markScrollChanges (levelFillImage, levelRows, f, l, bandWidth, levelChanges);
        markScrollChanges (levelLineImage, levelRows, f, l, bandWidth, levelChanges);
        markScrollChanges (gainImage, gainRows, f, l, bandWidth, gainChanges);

        // The right part of each mask is saved before it is painted again, as fill, outline and
        // gain blocks of H rows. noteChanges finds them at those offsets.
        oldColumns.resize ((size_t) (3 * (W - l) * H));
        auto* old = oldColumns.data();
        for (auto* mask : masks)
        {
            const juce::Image::BitmapData pixels (*mask, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < H; ++y, old += W - l)
                std::memcpy (old, pixels.getLinePointer (y) + l, (size_t) (W - l));
        }

        // Moves the content rows left by f columns; the columns then painted again cover what is
        // left at the right.
        for (auto* mask : masks)
        {
            const auto rows = mask == &gainImage ? gainRows : levelRows;
            if (! rows.isEmpty())
                mask->moveImageSection (0, rows.getStart(), f, rows.getStart(), W - f, rows.getLength());
        }
    }

    const auto s = cachedScale;
    const auto width = getWidth(), height = getHeight();
    // u is the logical x where painting starts: device column l without the margin, divided by the
    // scale and taken overlapColumns further left so that the paths begin outside the clip.
    const auto u = (int) ((float) (l - maskMargin) / s - (float) overlapColumns);
    const juce::Rectangle<float> region ((float) u, 0.0f, (float) juce::jmax (0, width - u), (float) height);

    // Logical pixels per sample; entry x values count back from the right edge by their age in
    // samples.
    const auto pixelsPerSample = 1.0 / ((double) s * samplesPerPixel);
    const auto centre = (float) (height / 2);
    auto lastX = u < width ? (float) width : (float) u;

    juce::Path level, gain;
    bool first = true;

    // Returns whether to go on. It stops after the first entry left of the region, so the path
    // crosses the region's left edge, and lastX ends at the oldest x drawn.
    rider.forEachHistoryEntry ([&] (const tqfx::Rider::HistoryEntry& entry)
                               {
                                   // Snapshots taken since the newest time was read wait for the next update.
                                   if (entry.time > newest)
                                       return true;

                                   const auto x = (float) ((double) width - (double) (newest - entry.time) * pixelsPerSample);
                                   lastX = x;

                                   const auto levelY = RiderScale::zeroDecibelY - RiderScale::pixelsPerDecibel * RiderScale::decibels (entry.level);
                                   // The gain line is drawn around the display's middle;
                                   // gainMaskOffset later moves it to the target line.
                                   const auto gainY = centre - RiderScale::pixelsPerDecibel * RiderScale::decibels (entry.gain);

                                   if (first)
                                   {
                                       level.startNewSubPath (x, levelY);
                                       gain.startNewSubPath (x, gainY);
                                       first = false;
                                   }
                                   else
                                   {
                                       level.lineTo (x, levelY);
                                       gain.lineTo (x, gainY);
                                   }

                                   return x >= region.getX(); });

    // In mask pixels: columns l to W across every row, margins included.
    const juce::Rectangle<int> repainted (l, 0, W - l, H);
    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType thick (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    // The columns are cleared even when no entry was drawn, so they end up empty. imageTransform
    // maps logical coordinates to mask pixels, and white writes full coverage into a
    // single-channel mask.
    auto paintInto = [&] (juce::Image& mask, const std::function<void (juce::Graphics&)>& draw)
    {
        mask.clear (repainted);
        if (first)
            return;

        juce::Graphics g (mask);
        g.reduceClipRegion (repainted);
        g.addTransform (imageTransform);
        g.setColour (juce::Colours::white);
        draw (g);
    };

    paintInto (levelLineImage, [&] (juce::Graphics& g)
               { g.strokePath (level, thin); });

    // The outline is closed down to the bottom at the oldest x drawn, then across to the right
    // edge, giving the area under the level.
    paintInto (levelFillImage, [&] (juce::Graphics& g)
               {
                   auto area = level;
                   area.lineTo (lastX, region.getBottom());
                   area.lineTo (region.getRight(), region.getBottom());
                   area.closeSubPath();
                   g.fillPath (area); });

    paintInto (gainImage, [&] (juce::Graphics& g)
               { g.strokePath (gain, thick); });

    // The rows that hold something: a whole repaint starts afresh, a partial one adds its rows.
    const auto newLevelRows = rowsWithContent (levelFillImage, l, W - l).getUnionWith (rowsWithContent (levelLineImage, l, W - l));
    const auto newGainRows = rowsWithContent (gainImage, l, W - l);
    // juce::Range unions take the lower start, so an empty range at 0 would stretch the result up
    // to row 0; join ignores empty ranges instead.
    auto join = [] (juce::Range<int> a, juce::Range<int> b)
    { return a.isEmpty() ? b : b.isEmpty() ? a
                                           : a.getUnionWith (b); };

    if (l == 0)
    {
        // Everything was repainted: the picture and the gain line afresh wherever either mask
        // showed anything.
        staleFrame = frameImage.getBounds();
        // The old gain rows are included so that rows that are now empty get cleared in
        // gainColoured.
        const auto recoloured = join (gainRows, newGainRows);
        staleGain.clear();
        if (! recoloured.isEmpty())
            staleGain.add ({ 0, recoloured.getStart(), W, recoloured.getLength() });

        levelRows = newLevelRows;
        gainRows = newGainRows;
        repaint();
    }
    else
    {
        // Rows that were scrolled out are not tracked, so these ranges can only grow until the
        // next whole repaint.
        levelRows = join (levelRows, newLevelRows);
        gainRows = join (gainRows, newGainRows);
        noteChanges (l);
    }

    lastDrawnTime = newest;
}

// Must follow buildHistoryPaths in the same call with the same l, since oldColumns and the change
// flags belong to it.
void RiderDisplay::noteChanges (int l)
{
    const auto W = levelFillImage.getWidth();
    const auto* old = oldColumns.data();
    const auto columns = (W - l) * levelFillImage.getHeight();

    markColumnChanges (levelFillImage, old, l, bandWidth, levelChanges);
    markColumnChanges (levelLineImage, old + columns, l, bandWidth, levelChanges);
    markColumnChanges (gainImage, old + 2 * columns, l, bandWidth, gainChanges);

    juce::RectangleList<int> level, gain;
    collectChangedAreas (levelChanges, level);
    collectChangedAreas (gainChanges, gain);

    // Areas of one update do not overlap; those of updates between two paints may, which costs
    // only a second pass over them.
    for (const auto& r : level)
    {
        // Mask areas are shifted by the margin into frame coordinates; the parts lying in the
        // margin fall outside the frame and are cut off.
        staleFrame.addWithoutMerging (r.translated (-maskMargin, -maskMargin).getIntersection (frameImage.getBounds()));
        repaint (screenAreaOf (r, false));
    }

    for (const auto& r : gain)
    {
        staleGain.addWithoutMerging (r);
        repaint (screenAreaOf (r, true));
    }

    // Updates while nothing paints pile up: then one area holds them all.
    constexpr int mostAreas = 256;
    if (staleFrame.getNumRectangles() > mostAreas)
        staleFrame = staleFrame.getBounds();
    if (staleGain.getNumRectangles() > mostAreas)
        staleGain = staleGain.getBounds();
}

// Bands are visited left to right. In each band, flagged rows with gaps under joinedGap form runs,
// and each run is merged into an open area ending at this band's left edge when the merge wastes
// at most joinedWaste pixels. For example, an open 16 by 10 area at row 0 and a run of 10 at row
// 12 unite to 32 by 22, which wastes 704 - 160 - 160 = 384 pixels, so they merge.
void RiderDisplay::collectChangedAreas (const std::vector<juce::uint8>& changed, juce::RectangleList<int>& out) const
{
    const auto W = levelFillImage.getWidth(), H = levelFillImage.getHeight();
    const auto bands = W > 0 ? (W + bandWidth - 1) / bandWidth : 0;

    // Rows apart by less than this join one area; an area grows into the next band when that
    // adds fewer pixels than this.
    constexpr int joinedGap = 8;
    constexpr int joinedWaste = 1024;

    std::vector<juce::Rectangle<int>> open, next;

    for (int band = 0; band < bands; ++band)
    {
        const auto x = band * bandWidth;
        const auto w = juce::jmin (bandWidth, W - x);
        const auto* rows = changed.data() + (size_t) band * (size_t) H;
        next.clear();

        for (int y = 0; y < H;)
        {
            if (rows[y] == 0)
            {
                ++y;
                continue;
            }

            auto end = y + 1;
            // Rows 3, 5 and 20 flagged: the run starts at 3, absorbs 5 across the one-row gap,
            // stops after eight empty rows, and is 3 high. Row 20 starts the next run.
            for (int gap = 0; end + gap < H && gap < joinedGap;)
            {
                if (rows[end + gap] != 0)
                {
                    end += gap + 1;
                    gap = 0;
                }
                else
                {
                    ++gap;
                }
            }

            const juce::Rectangle<int> run (x, y, w, end - y);
            y = end;

            // Joined to an area of the previous band when the joint costs little.
            auto joined = false;
            for (auto& area : open)
            {
                if (area.getRight() != x || area.getY() > run.getBottom() + joinedGap || run.getY() > area.getBottom() + joinedGap)
                    continue;

                const auto both = area.getUnion (run);
                if ((juce::int64) both.getWidth() * both.getHeight() - (juce::int64) area.getWidth() * area.getHeight() - (juce::int64) run.getWidth() * run.getHeight() <= joinedWaste)
                {
                    area = both;
                    joined = true;
                    break;
                }
            }

            if (! joined)
                next.push_back (run);
        }

        // Areas that did not grow into this band are finished.
        for (const auto& area : open)
        {
            // Areas whose right edge now reaches this band's end were extended by a run; they stay
            // open.
            if (area.getRight() == x + w)
                next.push_back (area);
            else
                out.addWithoutMerging (area);
        }

        std::swap (open, next);
    }

    // Areas still open after the last band are emitted as they are.
    for (const auto& area : open)
        out.addWithoutMerging (area);
}

juce::Rectangle<int> RiderDisplay::screenAreaOf (juce::Rectangle<int> maskArea, bool gain) const
{
    const auto s = cachedScale;
    // Level masks have their margin on every side. The gain mask is drawn centred and then moved
    // by gainMaskOffset, so its vertical shift differs.
    const auto top = gain ? gainMaskOffset() : -maskMargin;
    auto device = maskArea.translated (-maskMargin, top).toFloat();

    // Off whole device pixels the renderer blends neighbours.
    if (s != std::floor (s))
        device = device.expanded (1.0f);

    // Back to logical coordinates, rounded outwards.
    return (device / s).getSmallestIntegerContainer();
}

// Coordinates are in mask pixels, since gainColoured has the masks' size. Pixels without coverage
// are made fully transparent, so stale colour never stays behind.
void RiderDisplay::colourGain (const juce::RectangleList<int>& area)
{
    if (! gainColoured.isValid())
        return;

    const juce::Image::BitmapData mask (gainImage, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData coloured (gainColoured, juce::Image::BitmapData::readWrite);

    for (auto r : area)
    {
        r = r.getIntersection (gainColoured.getBounds());

        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* alpha = mask.getLinePointer (y);
            auto* out = reinterpret_cast<juce::PixelARGB*> (coloured.getLinePointer (y));

            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                if (alpha[x] == 0)
                {
                    out[x].setARGB (0, 0, 0, 0);
                }
                else
                {
                    out[x] = gainColumnColours[(size_t) x];
                    out[x].multiplyAlpha ((int) alpha[x]);
                }
            }
        }
    }
}

// Device size grown by maskMargin on all four sides. At scale 2, 522 by 302 becomes 1044 by 604
// plus twice the margin each way.
void RiderDisplay::allocateMasks (float s)
{
    const auto size = juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * s, (float) getHeight() * s)
                          .getSmallestIntegerContainer()
                          .expanded (maskMargin);

    for (auto* mask : { &levelFillImage, &levelLineImage, &gainImage })
        *mask = juce::Image (juce::Image::SingleChannel, size.getWidth(), size.getHeight(), true);

    gainColoured = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    levelRows = gainRows = {};
    staleGain.clear();

    // The gain's fill runs along the time axis: one colour per mask column.
    gainColumnColours.resize ((size_t) size.getWidth());
    for (int x = 0; x < size.getWidth(); ++x)
    {
        const auto logicalX = ((float) x - (float) maskMargin) / s;
        const auto position = getWidth() > 0 ? ((float) getWidth() - logicalX) / (float) getWidth() : 0.0f;
        gainColumnColours[(size_t) x] = gainGradient.getColourAtPosition (juce::jlimit (0.0, 1.0, (double) position)).getPixelARGB();
    }

    // The level area's fill runs down the display: one colour per mask row.
    levelRowColours.resize ((size_t) size.getHeight());
    for (int y = 0; y < size.getHeight(); ++y)
    {
        const auto logicalY = ((float) y - (float) maskMargin) / s;
        const auto position = getHeight() > 0 ? logicalY / (float) getHeight() : 0.0f;
        levelRowColours[(size_t) y] = levelFillGradient.getColourAtPosition (juce::jlimit (0.0, 1.0, (double) position)).getPixelARGB();
    }
}

int RiderDisplay::gainMaskOffset() const
{
    // Device pixels from the display's middle to the target line, less the margin. A target line
    // at y 100 on a 302-high display gives (100 - 151) * 2 = -102 at scale 2, before the margin.
    return juce::roundToInt ((targetLineY() - (float) (getHeight() / 2)) * cachedScale) - maskMargin;
}

//==============================================================================
void RiderDisplay::paint (juce::Graphics& g)
{
    // Pending parameter and history work runs first, so this paint already reflects it.
    linesUpdate.runIfPending();
    historyUpdate.runIfPending();

    auto* resources = GraphicsResource::getInstance();
    const auto& targetLine = resources->getImage ("target-line", g);

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The order matters. buildBackgroundPatch reads the row colours allocateMasks fills, and
    // buildHistoryPaths reads cachedScale and imageTransform, which are set before it runs.
    if (s != cachedScale)
    {
        buildBackgroundStrip (g);
        buildMinMaxLine (resources->getImage ("min-max-line", g), s);
        // Resampled on each paint, the target line costs a transformed draw; at a whole-number
        // scale the picture is the same pixels, copied.
        targetLinePicture = s == std::floor (s) ? pictureAtDeviceSize (targetLine, targetLineBounds, s) : juce::Image();

        allocateMasks (s);
        buildBackgroundPatch (g, s);

        cachedScale = s;
        // The new masks are empty, so the next update must not compare against the old masks'
        // time.
        lastDrawnTime = nothingDrawn;
        imageTransform = juce::AffineTransform::scale (s).translated ((float) maskMargin, (float) maskMargin);
        updateTimeScale (s);
    }
    else if (backgroundStrip.isNull())
    {
        buildBackgroundStrip (g);
    }

    const auto now = juce::Time::getHighResolutionTicks();

    // Paint also updates when due, so a rebuilt mask gets content in the same paint.
    if (now >= nextUpdateTicks && ! (bool) paused.getValue())
    {
        buildHistoryPaths();
        nextUpdateTicks = now + (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() / juce::jmax (1, (int) refreshRate.getValue()));
    }

    // Opaque: background with the level area and outline over it, one picture.
    if (! staleFrame.isEmpty())
    {
        // The stale lists are consumed here: the frame and gain images are brought up to date,
        // then emptied.
        composeFrame (staleFrame);
        staleFrame.clear();
    }

    if (! staleGain.isEmpty())
    {
        colourGain (staleGain);
        staleGain.clear();
    }

    drawLayers (g, targetLine, s);
}

// Later layers go on top: frame, background strip, target line, gain, then the minimum and maximum
// lines.
void RiderDisplay::drawLayers (juce::Graphics& g, const juce::Image& targetLine, float s)
{
    g.setColour (juce::Colours::white);
    if (frameImage.isValid())
        drawPixelForPixel (g, frameImage, getLocalBounds().toFloat(), s);
    else
        g.fillAll (juce::Colours::black);

    if (backgroundStrip.isValid())
        drawPixelForPixel (g, backgroundStrip, backgroundStripBounds, s);

    drawPixelForPixel (g, targetLinePicture.isValid() ? targetLinePicture : targetLine, targetLineBounds.toFloat(), s);

    // Mask rows onto the screen, one mask pixel on one device pixel.
    if (gainColoured.isValid() && ! gainRows.isEmpty())
    {
        // The gain image is drawn only over its rows with content, shifted by the margin and the
        // gain offset into logical coordinates.
        const auto m = (float) maskMargin / s;
        const auto top = (float) gainMaskOffset() / s;
        drawPixelForPixel (g, gainColoured.getClippedImage ({ 0, gainRows.getStart(), gainColoured.getWidth(), gainRows.getLength() }),
                           { -m, top + (float) gainRows.getStart() / s, (float) gainColoured.getWidth() / s, (float) gainRows.getLength() / s }, s);
    }

    drawPixelForPixel (g, minMaxLine, minLineBounds.toFloat(), s);
    drawPixelForPixel (g, minMaxLine, maxLineBounds.toFloat(), s);
}

// When bounds map to whole device pixels of exactly the image's size, only the part under the clip
// is drawn, unscaled; in every other case the image is stretched to fit. For example, 522 by 302
// at scale 1.5 maps to 783 by 453, so a frame of that size takes the unscaled path.
void RiderDisplay::drawPixelForPixel (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> bounds, float s)
{
    if (! image.isValid())
        return;

    // Only the part under the clip, where the image's pixels are whole device pixels.
    const auto device = bounds * s;
    const auto whole = device.toNearestInt();
    if (whole.toFloat() == device && whole.getWidth() == image.getWidth() && whole.getHeight() == image.getHeight())
    {
        const auto visible = (g.getClipBounds().toFloat() * s).getSmallestIntegerContainer().getIntersection (whole);
        if (! visible.isEmpty())
            g.drawImage (image.getClippedImage (visible - whole.getPosition()), visible.toFloat() / s, juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
}
