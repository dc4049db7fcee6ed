/*
 * Paints a compressor's static curve from a copy of detector 0, repainting on parameter changes
 * either at once on the message thread or from a 16 ms timer that polls a flag. Every value that
 * reaches a coordinate is checked first by canDraw; if any fails, the whole view shows the shared
 * error look instead.
 */
#include "CompressorView.h"

#include "InvalidValuesLook.h"

#include <cmath>

namespace tqfx
{
namespace
{
const juce::Colour grey (0xff808080);
const juce::Colour pink (0xffffc0cb);
const juce::Colour yellowGreen (0xff9acd32);

// At or below -100 dB the gain is taken as silence, 0, the same floor that levelText prints as
// minus infinity.
float decibelsToGain (float decibels)
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}
} // namespace

CompressorView::CompressorView (Compressor& compressorToShow)
    : compressor (&compressorToShow)
    , levelRange (makeLogRange (1.0e-4f, std::pow (10.0f, 0.6f)))
{
    compressor->addListener (this);
    setSize (250, 250);
    // Polls the flag left by parameter changes made off the message thread.
    startTimer (16);
}

CompressorView::~CompressorView()
{
    // The compressor holds a pointer to this view as listener, so it must be removed before the
    // view goes; the compressor must outlive the view.
    compressor->removeListener (this);
}

void CompressorView::setLevelRange (juce::NormalisableRange<float> newRange)
{
    levelRange = newRange;
    repaint();
}

juce::String CompressorView::levelText (float level)
{
    const auto decibels = juce::Decibels::gainToDecibels (level, -100.0f);

    // Examples: 0 gives "-∞ dB", 1.0 gives "+0.0 dB", 0.5 gives "-6.0 dB".
    if (decibels <= -100.0f)
        return "-" + infinitySymbol + " dB";

    return (decibels >= 0.0f ? "+" : "") + juce::String (decibels, 1) + " dB";
}

void CompressorView::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
    else
        repaintPending = true;
}

void CompressorView::timerCallback()
{
    // Reading and clearing in one step means a change arriving between them sets the flag again
    // rather than being lost.
    if (repaintPending.exchange (false))
        repaint();
}

bool CompressorView::canDraw (const Compressor::Detector& d) const
{
    const auto finite = [] (float v)
    { return std::isfinite (v); };

    // The range must be finite and non-empty, since convertTo0to1 divides by its length; the
    // detector and parameter values feed the curve and threshold positions.
    return finite (levelRange.start) && finite (levelRange.end) && levelRange.start < levelRange.end && finite (compressor->gain->get()) && finite (compressor->threshold->get()) && finite (d.thresholdDb) && finite (d.kneeDb) && finite (d.inverseRatio);
}

void CompressorView::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    // A copy, so that one paint sees one set of settings even while a block is processed.
    const auto detector = compressor->getDetector (0);

    if (! canDraw (detector))
    {
        drawInvalidValues (g, getLocalBounds());
        return;
    }

    const auto size = juce::jmin (getWidth(), getHeight());
    const auto s = (float) size;
    // Moves the origin so the square plot is centred in a component that is not square.
    g.setOrigin ((getWidth() - size) / 2, (getHeight() - size) / 2);

    g.setColour (grey);
    g.drawRect (0, 0, size, size, 1);
    g.setFont (g.getCurrentFont().withHeight (8.0f));

    // Grid lines at the scale's bottom and at unity gain, each skipped unless it lies in [start,
    // end); a line at the top would sit on the border.
    for (const auto level : { levelRange.start, 1.0f })
    {
        if (! (levelRange.start <= level && level < levelRange.end))
            continue;

        const auto label = levelText (level);
        const auto p = clampProportion (levelRange.convertTo0to1 (level));

        const auto x = p * s;
        g.drawLine (x, 0.0f, x, s);
        // The input label sits just right of the vertical line, at the plot's bottom.
        g.drawText (label, juce::Rectangle<int> ((int) x + 2, 0, 200, size - 2), juce::Justification::bottomLeft);

        const auto y = (1.0f - p) * s;
        g.drawLine (0.0f, y, s, y);
        // The output label's box ends 2 pixels above the horizontal line, so the text sits on it.
        g.drawText (label, juce::Rectangle<int> (2, -100, 200, (int) y + 98), juce::Justification::bottomLeft);
    }

    // The unity line, where output equals input.
    g.drawLine (0.0f, s, s, 0.0f);

    const auto makeup = decibelsToGain (compressor->gain->get());
    juce::Path curve;

    // One curve point per pixel column: column k is input proportion k / size.
    for (int k = 0; k < size; ++k)
    {
        const auto input = levelRange.convertFrom0to1 (clampProportion ((float) k / s));
        auto output = detector.computeGain (input) * input * makeup;
        // Output clamped into the range, and anything non-finite sent to the bottom, so the path
        // stays drawable.
        output = std::isfinite (output) ? juce::jlimit (levelRange.start, levelRange.end, output) : levelRange.start;
        const auto y = (1.0f - clampProportion (levelRange.convertTo0to1 (output))) * s;

        if (k == 0)
            curve.startNewSubPath (0.0f, y);
        else
            curve.lineTo ((float) k, y);
    }

    g.setColour (pink);
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    const auto thresholdX = clampProportion (levelRange.convertTo0to1 (decibelsToGain (compressor->threshold->get()))) * s;
    const float dashes[] = { 8.0f, 8.0f };
    g.setColour (yellowGreen);
    g.drawDashedLine ({ thresholdX, 0.0f, thresholdX, s }, dashes, 2, 1.0f);
}
} // namespace tqfx
