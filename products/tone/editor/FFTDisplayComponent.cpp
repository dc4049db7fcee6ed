/*
 * Shows the analyser's spectrum as a smoothed line. A 16 ms timer compares the analyser's frame
 * counter with the last one seen, and rebuilds the line only for a new frame. Each rebuild
 * repaints just the union of the old and new line areas, which resized keeps in step with the
 * view's size.
 */
#include "FFTDisplayComponent.h"
#include "ToneScreen.h"

#include <tqfx/FFTDisplay.h>

FFTDisplayComponent::FFTDisplayComponent (tqfx::FFTDisplay* a)
    : analyser (a)
{
    startTimer (intervalMilliseconds);
}

FFTDisplayComponent::~FFTDisplayComponent()
{
    stopTimer();
}

void FFTDisplayComponent::timerCallback()
{
    if (analyser == nullptr)
        return;

    // One short lock and a comparison while no new frame is done.
    const auto frame = analyser->getFrameCounter();
    if (frame == lastFrame)
        return;

    // lastFrame starts at all ones, so the first frame repaints the whole view, leaving nothing
    // stale behind.
    const auto firstFrame = lastFrame == ~(juce::uint64) 0;
    lastFrame = frame;
    line = createSpectrumPath (analyser->getSpectrumPoints(), analyser->curveFactorX->get(), analyser->curveFactorY->get());

    // Every layer above and below the line is drawn again wherever it is repainted: only where
    // the old line goes and the new one comes.
    const auto newArea = areaOf (line, getWidth(), getHeight());
    if (firstFrame)
        repaint();
    else if (! newArea.getUnion (lineArea).isEmpty())
        repaint (newArea.getUnion (lineArea));
    lineArea = newArea;
}

juce::Rectangle<int> FFTDisplayComponent::areaOf (const juce::Path& path, int width, int height)
{
    // The bottom 21 pixels fall outside the screen's area, and the height never goes negative.
    const auto screen = juce::Rectangle<int> (0, 0, width, juce::jmax (0, height - 21));
    return path.getBounds().expanded (2.0f).getSmallestIntegerContainer().getIntersection (screen);
}

void FFTDisplayComponent::resized()
{
    // The stored area is recomputed for the new size so the next frame's repaint also clears where
    // the old line was.
    lineArea = areaOf (line, getWidth(), getHeight());
}

void FFTDisplayComponent::enablementChanged()
{
    repaint();
}

juce::Path FFTDisplayComponent::createSpectrumPath (const juce::Array<juce::Point<float>>& p, float cx, float cy)
{
    juce::Path path;
    const auto n = p.size();
    path.startNewSubPath (n > 0 ? p.getFirst() : juce::Point<float>());

    juce::Point<float> previousTangent;
    // Only interior points get curves. Fewer than three points give one straight line, and no
    // points give a line at the origin.
    for (int i = 1; i < n - 1; ++i)
    {
        const auto tangent = juce::Point<float> ((p[i + 1].x - p[i - 1].x) * 0.25f * cx, (p[i + 1].y - p[i - 1].y) * 0.25f * cy);
        // Each control point is its neighbour's tangent, so segments meet smoothly.
        path.cubicTo (p[i - 1] + previousTangent, p[i] - tangent, p[i]);
        previousTangent = tangent;
    }

    path.lineTo (n > 0 ? p.getLast() : juce::Point<float>());
    return path;
}

void FFTDisplayComponent::paint (juce::Graphics& g)
{
    // enablementChanged repaints, so disabling clears the line at once.
    if (analyser == nullptr || ! isEnabled() || ! isVisible())
        return;

    clipToToneScreen (g, getWidth(), getHeight());

    g.setColour (juce::Colour (lineColour));
    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
