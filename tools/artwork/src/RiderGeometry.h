#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where things sit in the rider editor's 790 x 434 base layout, as the artwork and the
    preview need them. Levels and gains share one scale: 6 pixels per decibel with
    0 dBFS at y 59 of the display and of the handle strip. */
namespace RiderGeometry
{
constexpr float headerHeight = 54.0f;
inline juce::Rectangle<float> presetField() { return { 254.0f, 12.0f, 233.0f, 30.0f }; }

inline juce::Rectangle<float> screen() { return { 14.0f, 75.0f, 632.0f, 307.0f }; }
inline juce::Rectangle<float> slidersBounds() { return { 16.0f, 77.0f, 106.0f, 302.0f }; }
inline juce::Rectangle<float> displayBounds() { return { 122.0f, 77.0f, 522.0f, 302.0f }; }
constexpr float zeroDbY = 77.0f + 59.0f;
inline float yForDecibels (float db) { return zeroDbY - 6.0f * db; }

// input meters: 20 x 285 frames at y 83; the bar covers -36 to +6 dB on the display's scale
constexpr float meterTop = 83.0f;
constexpr float meterBarX = 4.0f, meterBarWidth = 10.0f;
constexpr float meterBarTop = 100.0f - meterTop;    // +6 dB
constexpr float meterBarBottom = 352.0f - meterTop; // -36 dB
constexpr float meterZeroDb = zeroDbY - meterTop;

// knobs: 110 x 110 frames
inline juce::Rectangle<float> controlPanel() { return { 652.0f, 75.0f, 130.0f, 307.0f }; }
constexpr float knobX = 668.0f, speedKnobY = 81.0f, outputKnobY = 232.0f, knobSize = 110.0f;
constexpr float knobBodyRadius = 27.0f, knobRingRadius = 41.0f, knobRingWidth = 4.0f;
} // namespace RiderGeometry
