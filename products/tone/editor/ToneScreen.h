#pragma once

#include <juce_graphics/juce_graphics.h>

/** The area of the equaliser screen that the curve and the spectrum draw into: the rounded glass
    without its bottom strip, which holds the analyser button. */
inline void clipToToneScreen (juce::Graphics& g, int width, int height)
{
    constexpr int freeBottom = 21;
    juce::Path glass;
    glass.addRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4), 6.0f);
    g.reduceClipRegion (glass);
    g.reduceClipRegion (0, 0, width, height - freeBottom);
}
