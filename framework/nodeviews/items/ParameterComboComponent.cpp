/*
 * Lists the parameter's step texts in a combo box and binds it to the parameter through a
 * ComboBoxParameterAttachment.
 */
#include "ParameterComboComponent.h"

namespace ParameterTreeItems
{
ParameterComboComponent::ParameterComboComponent (juce::AudioProcessor* processorToShow, juce::RangedAudioParameter& parameterToShow)
    : ParameterComponent (processorToShow, parameterToShow)
{
    for (int i = 0; i < parameter.getNumSteps(); ++i)
    {
        const auto text = stepText (parameter, i);

        if (text.isNotEmpty())
            comboBox.addItem (text, i + 1);
    }

    addAndMakeVisible (comboBox);
    attachment = std::make_unique<juce::ComboBoxParameterAttachment> (parameter, comboBox, nullptr);
}

void ParameterComboComponent::layoutEditor (juce::Rectangle<int> area)
{
    comboBox.setBounds (area);
}
} // namespace ParameterTreeItems
