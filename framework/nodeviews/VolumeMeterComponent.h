#pragma once

#include <tqfx/VolumeMeter.h>

namespace tqfx
{
/** One channel of a volume meter as a horizontal bar, with scale marks every 6 dB when the meter
    asks for them and its marker levels; an error look while the meter's range is invalid. */
class VolumeMeterComponent : public juce::Component,
                             private juce::Timer
{
public:
    VolumeMeterComponent (VolumeMeter& meterToShow, int channelToShow);
    ~VolumeMeterComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    int getChannel() const noexcept { return channel; }

    /** A scale mark: its level in decibels and its position across the current width. */
    struct ScaleMark
    {
        int decibels;
        float x;
    };

    /** The marks every 6 dB, from the first at or above the scale's bottom up to but not at its
        top; none while the scale is not usable. */
    juce::Array<ScaleMark> getScaleMarks() const;

private:
    void timerCallback() override;
    bool scaleIsUsable (float& lowLevel, float& highLevel) const;

    VolumeMeter* meter;
    int channel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeterComponent)
};
} // namespace tqfx
