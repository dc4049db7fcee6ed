/*
 * Shows a meter parameter's current value text in an outlined label, which the change relay
 * rewrites on each reported change.
 */
#include "ParameterTextDisplayComponent.h"

namespace ParameterTreeItems
{
ParameterTextDisplayComponent::ParameterTextDisplayComponent (juce::AudioProcessor* processorToShow, juce::RangedAudioParameter& parameterToShow)
    : ParameterComponent (processorToShow, parameterToShow)
    , relay (parameterToShow, [this]
             { valueLabel.setText (parameter.getCurrentValueAsText(), juce::dontSendNotification); })
{
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xff808080));
    valueLabel.setJustificationType (juce::Justification::centred);
    // Filled here too, because the relay writes only on a change, and a meter that stays still
    // would otherwise show an empty label.
    valueLabel.setText (parameter.getCurrentValueAsText(), juce::dontSendNotification);
    addAndMakeVisible (valueLabel);
}

void ParameterTextDisplayComponent::layoutEditor (juce::Rectangle<int> area)
{
    valueLabel.setBounds (area);
}
} // namespace ParameterTreeItems
