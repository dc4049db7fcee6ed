/*
 * Builds the row component for one parameter in the processor tree. A parameter without a range
 * gets no row, and a meter gets a read-only text. Any other parameter gets a control chosen by its
 * step count and type.
 */
#include "ParameterItem.h"

#include "ParameterButtonsComponent.h"
#include "ParameterComboComponent.h"
#include "ParameterSliderComponent.h"
#include "ParameterTextDisplayComponent.h"

namespace ParameterTreeItems
{
Parameter::Parameter (juce::AudioProcessor* processorToShow, juce::AudioProcessorParameter* parameterToShow)
    : processor (processorToShow)
    , parameter (parameterToShow)
{
}

std::unique_ptr<juce::Component> Parameter::createItemComponent()
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

    if (ranged == nullptr)
        return nullptr;

    if (ParameterComponent::isMeterCategory (ranged->getCategory()))
        return std::make_unique<ParameterTextDisplayComponent> (processor, *ranged);

    // A continuous parameter reports a very large step count, so it takes this branch. Only a
    // parameter of two to four steps, such as a switch, falls through to the buttons.
    if (ranged->getNumSteps() >= 5)
    {
        if (dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr)
            return std::make_unique<ParameterComboComponent> (processor, *ranged);

        return std::make_unique<ParameterSliderComponent> (processor, *ranged);
    }

    return std::make_unique<ParameterButtonsComponent> (processor, *ranged);
}
} // namespace ParameterTreeItems
