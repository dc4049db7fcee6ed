#pragma once

#include "VolumeMeterComponent.h"

namespace tqfx
{
/** A volume meter's own view: the bars of its two channels stacked, 5 pixels apart. */
class VolumeMeterEditor : public juce::AudioProcessorEditor
{
public:
    explicit VolumeMeterEditor (VolumeMeter& meterToShow);
    ~VolumeMeterEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    VolumeMeterComponent& getChannelComponent (int index) { return index == 0 ? channel0 : channel1; }

private:
    VolumeMeterComponent channel0, channel1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeterEditor)
};
} // namespace tqfx
