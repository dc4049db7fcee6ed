#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** Where things sit in the tone editor's 420 x 625 base layout, as the artwork and the
    preview need them. Positions of components come from the editor's layout; the thumb
    travel follows the slider geometry the editor sets up (track and thumb sizes). */
namespace ToneGeometry
{
constexpr float headerHeight = 58.0f;
inline juce::Rectangle<float> presetField() { return { 166.0f, 15.0f, 106.0f, 30.0f }; }

inline juce::Rectangle<float> modeWell() { return { 8.0f, 64.0f, 404.0f, 148.0f }; }
constexpr float modeIconCentreY = 72.0f; // in the icon frame, whose top-left is (124, 46)
constexpr float inputKnobCentreX = 16.0f + 12.5f;
constexpr float outputKnobCentreX = 379.0f + 12.5f;
constexpr float trimCaptionBaseline = 161.0f;

// trim meters: a 4-pixel bar in each 13 x 28 frame; the pair overlaps by 7 pixels
constexpr float meterBarX = 4.0f;
constexpr float meterBarWidth = 4.0f;
constexpr float meterBarHeight = 23.0f;

// equaliser screen: the curve view is (44, 229, 332, 125); its bottom 21 pixels hold no curve
inline juce::Rectangle<float> eqBezel() { return { 44.0f, 227.0f, 332.0f, 129.0f }; }
inline juce::Rectangle<float> eqGlass() { return { 46.0f, 231.0f, 328.0f, 121.0f }; }
constexpr float eqViewX = 44.0f, eqViewY = 229.0f, eqViewWidth = 332.0f, eqViewHeight = 125.0f;
constexpr float eqCurveBottom = eqViewY + eqViewHeight - 21.0f;
inline float xForFrequency (float hz) { return eqViewX + eqViewWidth * std::log10 (hz / 20.0f) / 3.0f; }
inline float yForDecibels (float db) { return 280.0f - db * 19.0f / 6.0f; } // 0 dB at y 280, 6 dB per 19 pixels
constexpr float airGlowX = 153.0f, airGlowY = 229.0f;
constexpr float glareX = 2.0f, glareY = 61.0f;

// tone faders: 40 x 143 frames at y 366; the thumb centre runs from frame y 117 (0) to 20 (1)
constexpr float faderTop = 366.0f;
inline float faderCentreX (int i) { return 66.0f + 81.0f * (float) i + 20.0f; }
inline float faderThumbY (float v) { return faderTop + 117.0f - 97.0f * v; }
constexpr float faderGrooveTop = faderTop + 12.0f;
constexpr float faderGrooveBottom = faderTop + 123.0f;
inline juce::Rectangle<float> faderGroove (int i)
{
    return { faderCentreX (i) - 2.0f, faderGrooveTop, 4.0f, faderGrooveBottom - faderGrooveTop };
}
constexpr float faderCaptionBaseline = 504.0f;

// filter handles: 327 x 45 frames at y 528, high-pass at x 28 and low-pass at x 47;
// the thumb centre runs from frame x 50 (0) to 292 (1)
constexpr float hpfSliderX = 28.0f, lpfSliderX = 47.0f, filterSliderY = 528.0f;
inline float filterThumbX (float v) { return 50.0f + 242.0f * v; }
inline juce::Rectangle<float> filterGroove() { return { 65.0f, 548.5f, 287.0f, 4.0f }; }
} // namespace ToneGeometry
