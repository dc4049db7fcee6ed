#include "RiderDisplay.h"

#include "RiderScale.h"

#include <rider/OmbrelAudioProcessor.h>
#include <ui/GraphicsResource.h>

#include <cmath>
#include <cstring>

namespace
{
juce::AudioProcessorParameter* lineParameters (OmbrelAudioProcessor& p, int i)
{
    juce::AudioProcessorParameter* parameters[] = { p.minGain, p.maxGain, p.targetLevel };
    return parameters[i];
}

constexpr int numLineParameters = 3;
} // namespace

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
    setInterceptsMouseClicks (false, false);
    setOpaque (true);

    for (int i = 0; i < numLineParameters; ++i)
        lineParameters (processor, i)->addListener (this);

    rider.addListener (this);

    refreshRate.addListener (this);
    paused.addListener (this);
    refreshRate = 60;
    paused = false;
}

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
    // Called under the rider's lock, possibly on the audio thread.
    historyUpdate.runHereOrRequest();
}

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
    repaint();
}

//==============================================================================
void RiderDisplay::updateLinePositions()
{
    const auto rows = RiderScale::lineRows (processor.targetLevel->get(), processor.minGain->get(), processor.maxGain->get());

    // The lines start under the handle strip left of the display.
    targetLineBounds = { -106, rows.target, 628, 1 };
    minLineBounds = { -106, rows.minimum, 628, 1 };
    maxLineBounds = { -106, rows.maximum, 628, 1 };
    repaint();
}

void RiderDisplay::releaseMasks()
{
    levelFillImage = {};
    levelLineImage = {};
    gainImage = {};
    gainColoured = {};
    levelRows = gainRows = {};
}

void RiderDisplay::invalidateImages()
{
    lastDrawnTime = nothingDrawn;
    cachedScale = -1.0f;
    releaseMasks();
}

void RiderDisplay::resized()
{
    updateLinePositions();
    invalidateImages();

    const auto w = (float) getWidth(), h = (float) getHeight();

    // Opaque at the right edge (now), fading out into the past.
    gainGradient = juce::ColourGradient (juce::Colour (0xff41f4ff), w, 0.0f, juce::Colour (0x00508bff), 0.0f, 0.0f, false);
    gainGradient.addColour (0.5, juce::Colour (0xc0508bff));

    levelFillGradient = juce::ColourGradient (juce::Colour (0x471d92ff), 0.0f, 0.0f, juce::Colour (0x2b1a91ff), 0.0f, h, false);
    levelLineColour = juce::Colour (0x4c43a0e3);
    backgroundStrip = {};
}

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

float RiderDisplay::targetLineY() const
{
    return RiderScale::zeroDecibelY - RiderScale::pixelsPerDecibel * RiderScale::decibels (processor.targetLevel->get());
}

//==============================================================================
void RiderDisplay::buildBackgroundStrip (juce::Graphics& g)
{
    auto* resources = GraphicsResource::getInstance();
    const auto variant = resources->chooseVariant (g);
    const auto f = variant + 1;
    const auto bounds = getBoundsInParent();

    const auto& background = resources->getImage ("background", variant);
    const juce::Rectangle<int> area (f * bounds.getX(), f * bounds.getY(), stripWidth * f, f * bounds.getHeight());
    backgroundStrip = background.isValid() ? background.getClippedImage (area).convertedToFormat (juce::Image::ARGB).createCopy()
                                           : juce::Image();

    if (backgroundStrip.isValid())
    {
        juce::Image::BitmapData pixels (backgroundStrip, juce::Image::BitmapData::readWrite);
        const auto fadeStart = stripOpaqueWidth * f;
        const auto fadeLength = (float) ((stripWidth - stripOpaqueWidth) * f);

        for (int x = fadeStart; x < juce::jmin (stripWidth * f, pixels.width); ++x)
        {
            const auto factor = 1.0f - (float) (x - fadeStart) / fadeLength;
            for (int y = 0; y < pixels.height; ++y)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->multiplyAlpha (factor);
        }
    }

    backgroundStripBounds = { 0.0f, 0.0f, (float) stripWidth, (float) getHeight() };
}

void RiderDisplay::buildBackgroundPatch (juce::Graphics& g, float scale)
{
    auto* resources = GraphicsResource::getInstance();
    const auto variant = resources->chooseVariant (g);
    const auto f = variant + 1;
    const auto bounds = getBoundsInParent();
    const auto& background = resources->getImage ("background", variant);

    const auto size = juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * scale, (float) getHeight() * scale).getSmallestIntegerContainer();
    backgroundPatch = juce::Image (juce::Image::RGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);
    frameImage = juce::Image (juce::Image::RGB, backgroundPatch.getWidth(), backgroundPatch.getHeight(), true);
    frameIsStale = true;

    if (background.isValid())
    {
        juce::Graphics pg (backgroundPatch);
        pg.drawImage (background, 0, 0, backgroundPatch.getWidth(), backgroundPatch.getHeight(),
                      f * bounds.getX(), f * bounds.getY(), f * bounds.getWidth(), f * bounds.getHeight());
    }
}

void RiderDisplay::composeFrame()
{
    frameIsStale = false;

    if (! frameImage.isValid())
        return;

    const juce::Image::BitmapData background (backgroundPatch, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::writeOnly);
    const auto width = juce::jmin (frame.width, background.width);
    const auto rowBytes = (size_t) (width * frame.pixelStride);

    const auto haveLevel = levelFillImage.isValid() && ! levelRows.isEmpty();
    const juce::Image::BitmapData fill (haveLevel ? levelFillImage : backgroundPatch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData line (haveLevel ? levelLineImage : backgroundPatch, juce::Image::BitmapData::readOnly);
    const auto lineColour = levelLineColour.getPixelARGB();
    const auto columns = haveLevel ? juce::jmin (width, fill.width - maskMargin) : 0;

    for (int y = 0; y < juce::jmin (frame.height, background.height); ++y)
    {
        const auto maskRow = y + maskMargin;
        std::memcpy (frame.getLinePointer (y), background.getLinePointer (y), rowBytes);

        if (! haveLevel || ! levelRows.contains (maskRow))
            continue;

        auto* out = reinterpret_cast<juce::PixelRGB*> (frame.getLinePointer (y));
        const auto* fillAlpha = fill.getLinePointer (maskRow) + maskMargin;
        const auto* lineAlpha = line.getLinePointer (maskRow) + maskMargin;
        const auto rowColour = levelRowColours[(size_t) maskRow];

        // Inside the area (most of it) the row's colour goes over the background as is: what is
        // left of each background component comes from a table.
        juce::uint8 behind[256];
        const auto keep = 256 - (int) rowColour.getAlpha();
        for (int v = 0; v < 256; ++v)
            behind[v] = (juce::uint8) ((v * keep) >> 8);

        const auto r = rowColour.getRed(), gr = rowColour.getGreen(), b = rowColour.getBlue();

        // The fill as the gradient through its mask, then the outline's colour through its own.
        for (int x = 0; x < columns; ++x)
        {
            if (const auto a = fillAlpha[x]; a == 255)
            {
                auto& o = out[x];
                o.setARGB (255,
                           (juce::uint8) juce::jmin (255, r + behind[o.getRed()]),
                           (juce::uint8) juce::jmin (255, gr + behind[o.getGreen()]),
                           (juce::uint8) juce::jmin (255, b + behind[o.getBlue()]));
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

void RiderDisplay::updateTimeScale (float scale)
{
    const auto historySeconds = (double) rider.historyLength->get();
    const auto width = (double) getWidth() * (double) scale;

    samplesPerPixel = width > 0.0 ? (double) juce::roundToInt (historySeconds * processor.getSampleRate() / width) : 0.0;
    scrollRemainder = 0.0;
    nextUpdateTicks = std::numeric_limits<juce::int64>::min();
}

void RiderDisplay::buildHistoryPaths()
{
    const auto W = levelFillImage.isValid() ? levelFillImage.getWidth() : 0;

    // Without a sample rate there is no time scale to draw on.
    if (W == 0 || samplesPerPixel <= 0.0)
        return;

    juce::int64 newest;
    {
        const juce::ScopedLock sl (rider.getLock());
        newest = rider.getHistoryEntry (rider.getWriteIndex()).time;
    }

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
    const auto l = juce::jmax (0, W - f - overlapColumns);

    if (f < W)
        for (auto* mask : { &levelFillImage, &levelLineImage, &gainImage })
            mask->moveImageSection (0, 0, f, 0, W - f, H);

    const auto s = cachedScale;
    const auto width = getWidth(), height = getHeight();
    const auto u = (int) ((float) (l - maskMargin) / s - (float) overlapColumns);
    const juce::Rectangle<float> region ((float) u, 0.0f, (float) juce::jmax (0, width - u), (float) height);

    const auto pixelsPerSample = 1.0 / ((double) s * samplesPerPixel);
    const auto centre = (float) (height / 2);
    auto lastX = u < width ? (float) width : (float) u;

    juce::Path level, gain;
    bool first = true;

    rider.forEachHistoryEntry ([&] (const tqfx::Rider::HistoryEntry& entry)
                               {
                                   // Snapshots taken since the newest time was read wait for the next update.
                                   if (entry.time > newest)
                                       return true;

                                   const auto x = (float) ((double) width - (double) (newest - entry.time) * pixelsPerSample);
                                   lastX = x;

                                   const auto levelY = RiderScale::zeroDecibelY - RiderScale::pixelsPerDecibel * RiderScale::decibels (entry.level);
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

    const juce::Rectangle<int> repainted (l, 0, W - l, H);
    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType thick (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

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
    auto rowsOf = [&] (const juce::Path& path, float margin, bool toBottom)
    {
        if (first)
            return juce::Range<int>();

        const auto bounds = path.getBoundsTransformed (imageTransform).expanded (0.0f, margin * s + 1.0f);
        const auto top = juce::jlimit (0, H, (int) std::floor (bounds.getY()));
        return juce::Range<int> (top, toBottom ? H : juce::jlimit (top, H, (int) std::ceil (bounds.getBottom())));
    };

    const auto newLevelRows = rowsOf (level, 1.0f, true), newGainRows = rowsOf (gain, 1.5f, false);
    levelRows = l == 0 || levelRows.isEmpty() ? newLevelRows : newLevelRows.isEmpty() ? levelRows
                                                                                      : levelRows.getUnionWith (newLevelRows);
    gainRows = l == 0 || gainRows.isEmpty() ? newGainRows : newGainRows.isEmpty() ? gainRows
                                                                                  : gainRows.getUnionWith (newGainRows);
    gainColouredIsStale = true;
    frameIsStale = true;

    lastDrawnTime = newest;
}

void RiderDisplay::colourGainRows()
{
    gainColouredIsStale = false;

    if (! gainColoured.isValid() || gainRows.isEmpty())
        return;

    const juce::Image::BitmapData mask (gainImage, 0, gainRows.getStart(), gainImage.getWidth(), gainRows.getLength(), juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData coloured (gainColoured, 0, gainRows.getStart(), gainColoured.getWidth(), gainRows.getLength(), juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < mask.height; ++y)
    {
        const auto* alpha = mask.getLinePointer (y);
        auto* out = reinterpret_cast<juce::PixelARGB*> (coloured.getLinePointer (y));

        for (int x = 0; x < mask.width; ++x)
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

int RiderDisplay::gainMaskOffset() const
{
    return juce::roundToInt ((targetLineY() - (float) (getHeight() / 2)) * cachedScale) - maskMargin;
}

//==============================================================================
void RiderDisplay::paint (juce::Graphics& g)
{
    linesUpdate.runIfPending();
    historyUpdate.runIfPending();

    auto* resources = GraphicsResource::getInstance();
    const auto& minMaxLine = resources->getImage ("min-max-line", g);
    const auto& targetLine = resources->getImage ("target-line", g);

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (s != cachedScale)
    {
        buildBackgroundStrip (g);

        const auto size = juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * s, (float) getHeight() * s)
                              .getSmallestIntegerContainer()
                              .expanded (maskMargin);

        for (auto* mask : { &levelFillImage, &levelLineImage, &gainImage })
            *mask = juce::Image (juce::Image::SingleChannel, size.getWidth(), size.getHeight(), true);

        gainColoured = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        levelRows = gainRows = {};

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

        buildBackgroundPatch (g, s);

        cachedScale = s;
        lastDrawnTime = nothingDrawn;
        imageTransform = juce::AffineTransform::scale (s).translated ((float) maskMargin, (float) maskMargin);
        updateTimeScale (s);
    }
    else if (backgroundStrip.isNull())
    {
        buildBackgroundStrip (g);
    }

    const auto now = juce::Time::getHighResolutionTicks();

    if (now >= nextUpdateTicks && ! (bool) paused.getValue())
    {
        buildHistoryPaths();
        nextUpdateTicks = now + (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() / juce::jmax (1, (int) refreshRate.getValue()));
    }

    const auto m = (float) maskMargin / s;
    const auto clipped = g.getClipBounds().isEmpty();

    // Opaque: background with the level area and outline over it, one picture.
    if (frameIsStale)
        composeFrame();

    g.setColour (juce::Colours::white);
    if (frameImage.isValid())
        g.drawImage (frameImage, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colours::black);

    // Mask rows onto the screen, one mask pixel on one device pixel.
    auto drawRows = [&] (const juce::Image& image, juce::Range<int> rows, float top)
    {
        if (image.isValid() && ! rows.isEmpty() && ! clipped)
            g.drawImage (image.getClippedImage ({ 0, rows.getStart(), image.getWidth(), rows.getLength() }),
                         { -m, top + (float) rows.getStart() / s, (float) image.getWidth() / s, (float) rows.getLength() / s },
                         juce::RectanglePlacement::stretchToFit);
    };

    if (backgroundStrip.isValid())
        g.drawImage (backgroundStrip, backgroundStripBounds);

    g.drawImage (targetLine, targetLineBounds.toFloat());

    if (gainColouredIsStale)
        colourGainRows();
    drawRows (gainColoured, gainRows, (float) gainMaskOffset() / s);

    g.drawImage (minMaxLine, minLineBounds.toFloat());
    g.drawImage (minMaxLine, maxLineBounds.toFloat());
}
