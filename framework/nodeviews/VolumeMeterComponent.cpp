/*
 * Paints one channel of a VolumeMeter on a 16 ms timer: a green bar for the channel's normalised
 * level, translucent white marks every 6 dB when show6dB is on, and a one-pixel yellow line per
 * marker level. Both paint and getScaleMarks first ask scaleIsUsable, which reads the scale's ends
 * from the meter; when that fails, paint draws the error look and getScaleMarks returns no marks.
 */
#include "VolumeMeterComponent.h"

#include "InvalidValuesLook.h"

#include <cmath>

namespace tqfx
{
namespace
{
float toDecibels (float level) { return juce::Decibels::gainToDecibels (level, -100.0f); }
// Mirrors toDecibels' -100 dB floor, so -100 and below map to gain 0.
float fromDecibels (int decibels) { return decibels > -100 ? std::pow (10.0f, (float) decibels * 0.05f) : 0.0f; }
} // namespace

VolumeMeterComponent::VolumeMeterComponent (VolumeMeter& meterToShow, int channelToShow)
    : meter (&meterToShow)
    , channel (channelToShow)
{
    setSize (300, 50);
    startTimer (16);
}

VolumeMeterComponent::~VolumeMeterComponent()
{
    stopTimer();
}

void VolumeMeterComponent::timerCallback()
{
    repaint();
}

bool VolumeMeterComponent::scaleIsUsable (float& lowLevel, float& highLevel) const
{
    const auto rangeInvalid = meter->isRangeInvalid();

    // A scale whose ends are not numbers (a non-finite "min" or "max" on the linear scale) is as
    // unusable as an empty one, and would leave the mark loop without an end.
    lowLevel = meter->proportionToLevel (0.0f);
    highLevel = meter->proportionToLevel (1.0f);
    return ! rangeInvalid && std::isfinite (lowLevel) && std::isfinite (highLevel);
}

juce::Array<VolumeMeterComponent::ScaleMark> VolumeMeterComponent::getScaleMarks() const
{
    juce::Array<ScaleMark> marks;
    float lowLevel, highLevel;

    if (! scaleIsUsable (lowLevel, highLevel))
        return marks;

    const auto low = toDecibels (lowLevel);
    const auto high = toDecibels (highLevel);

    // From -80 dB to +12 dB, k starts at ceil(-13.33) * 6 = -78 and runs -78, -72, up to 6; 12 is
    // left out because high must exceed k. The loop ends only because both ends are finite.
    for (auto k = (int) std::ceil (low / 6.0f) * 6; high > (float) k; k += 6)
        marks.add ({ k, clampProportion (meter->levelToProportion (fromDecibels (k))) * (float) getWidth() });

    return marks;
}

void VolumeMeterComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    float lowLevel, highLevel;

    if (! scaleIsUsable (lowLevel, highLevel))
    {
        drawInvalidValues (g, getLocalBounds());
        return;
    }

    g.fillAll (juce::Colours::black);
    // The bar's width is the clamped proportion, so NaN draws an empty bar.
    const auto p = clampProportion (meter->getNormalisedLevel (channel));
    g.setColour (juce::Colour (0xff006400));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w * p, h));

    // Reads the normalised value through the base class; at or above 0.5 counts as on.
    if (static_cast<juce::AudioProcessorParameter*> (meter->show6dB)->getValue() >= 0.5f)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.setFont (8.0f);

        for (const auto& mark : getScaleMarks())
        {
            g.drawLine (mark.x, 0.0f, mark.x, h);
            g.drawText (juce::String::formatted ("%idB", mark.decibels), juce::Rectangle<float> (0.0f, 0.0f, mark.x, h),
                        juce::Justification::bottomRight, true);
        }
    }

    juce::Array<float> markers;
    {
        // Copies the markers under the meter's lock, so painting holds the lock only for the copy.
        const juce::ScopedLock sl (meter->lock);
        markers = meter->markerLevels;
    }

    g.setColour (juce::Colour (0xffffff00));

    for (const auto m : markers)
    {
        const auto x = clampProportion (meter->levelToProportion (m)) * w;

        if (getHeight() > 0)
            g.fillRect ((int) x, 0, 1, getHeight());
    }
}
} // namespace tqfx
