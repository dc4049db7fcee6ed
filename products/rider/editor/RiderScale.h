#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The rider editor's vertical scale, shared by the history display and the handle strip: 6 pixels
    per decibel with 0 dBFS at y = 59; gains are measured from the target-level line. */
namespace RiderScale
{
constexpr float pixelsPerDecibel = 6.0f;
constexpr float zeroDecibelY = 59.0f;

/** 20 log10 x, at least -100; -100 for x not above 0. */
inline float decibels (float gain)
{
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

/** The gain of d decibels; 0 at or below -100. */
inline float gainOf (float d)
{
    return d > -100.0f ? std::pow (10.0f, d * 0.05f) : 0.0f;
}

/** Rows of the target line and of the minimum and maximum gain lines. */
struct LineRows
{
    int target, minimum, maximum;
};

inline LineRows lineRows (float targetLevel, float minGain, float maxGain)
{
    const auto target = juce::roundToInt (zeroDecibelY - pixelsPerDecibel * decibels (targetLevel));
    return { target,
             juce::roundToInt ((float) target - pixelsPerDecibel * decibels (minGain)),
             juce::roundToInt ((float) target - pixelsPerDecibel * decibels (maxGain)) };
}
} // namespace RiderScale
