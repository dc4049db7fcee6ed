#pragma once

#include "FiniteSlider.h"
#include "ParameterComponent.h"

namespace ParameterTreeItems
{
/** A row with a horizontal slider and an editable value box, for continuous parameters. */
class ParameterSliderComponent : public ParameterComponent
{
public:
    ParameterSliderComponent (juce::AudioProcessor* processor, juce::RangedAudioParameter& parameter);

    FiniteSlider slider;

protected:
    void layoutEditor (juce::Rectangle<int> area) override;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSliderComponent)
};
} // namespace ParameterTreeItems
