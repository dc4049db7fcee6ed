#include "RiderDisplay.h"

#include "RiderScale.h"

#include <rider/OmbrelAudioProcessor.h>
#include <ui/GraphicsResource.h>

#include <cmath>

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
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLinePositions();
    else
        linesUpdate.request();
}

void RiderDisplay::historyChanged()
{
    // Called under the rider's lock, possibly on the audio thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        invalidateImages();
        repaint();
    }
    else
    {
        historyUpdate.request();
    }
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

    lastDrawnTime = newest;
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
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> maskArea (-m, -m, juce::jmax (0.0f, w + 2.0f * m), juce::jmax (0.0f, h + 2.0f * m));

    auto drawMask = [&g] (const juce::Image& mask, juce::Rectangle<float> area)
    {
        if (mask.isValid() && ! g.getClipBounds().isEmpty())
            g.drawImage (mask, area, juce::RectanglePlacement::stretchToFit, true);
    };

    g.setGradientFill (levelFillGradient);
    drawMask (levelFillImage, maskArea);

    g.setColour (levelLineColour);
    drawMask (levelLineImage, maskArea);

    // Images are drawn at the brush's opacity: an opaque white one draws them unchanged.
    g.setColour (juce::Colours::white);
    if (backgroundStrip.isValid())
        g.drawImage (backgroundStrip, backgroundStripBounds);

    g.drawImage (targetLine, targetLineBounds.toFloat());

    g.setGradientFill (gainGradient);
    drawMask (gainImage, maskArea.withY (targetLineY() - (float) (getHeight() / 2) - m));

    g.setColour (juce::Colours::white);
    g.drawImage (minMaxLine, minLineBounds.toFloat());
    g.drawImage (minMaxLine, maxLineBounds.toFloat());
}
