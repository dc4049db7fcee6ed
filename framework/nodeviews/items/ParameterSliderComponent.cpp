/*
 * Binds a slider to a ranged parameter through a JUCE attachment, with the value box on the
 * slider's right.
 */
#include "ParameterSliderComponent.h"

namespace ParameterTreeItems
{
ParameterSliderComponent::ParameterSliderComponent (juce::AudioProcessor* processorToShow, juce::RangedAudioParameter& parameterToShow)
    : ParameterComponent (processorToShow, parameterToShow)
{
    // With the wheel off, wheel events over the slider scroll the tree instead of changing the
    // value.
    slider.setScrollWheelEnabled (false);
    addAndMakeVisible (slider);
    attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, slider, nullptr);
}

void ParameterSliderComponent::layoutEditor (juce::Rectangle<int> area)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 100, area.getHeight());
    slider.setBounds (area);
}
} // namespace ParameterTreeItems
