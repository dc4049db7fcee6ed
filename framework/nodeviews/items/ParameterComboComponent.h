#pragma once

#include "ParameterComponent.h"

namespace ParameterTreeItems
{
/** A row with a drop-down list of the steps' texts, for choices of five or more. */
class ParameterComboComponent : public ParameterComponent
{
public:
    ParameterComboComponent (juce::AudioProcessor* processor, juce::RangedAudioParameter& parameter);

    juce::ComboBox comboBox;

protected:
    void layoutEditor (juce::Rectangle<int> area) override;

private:
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterComboComponent)
};
} // namespace ParameterTreeItems
