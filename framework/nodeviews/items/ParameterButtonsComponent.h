#pragma once

#include "ParameterChangeRelay.h"
#include "ParameterComponent.h"

namespace ParameterTreeItems
{
/** A row of connected buttons, one per step, for parameters of fewer than five steps (switches
    and short choices); the button of the current step is lit. */
class ParameterButtonsComponent : public ParameterComponent
{
public:
    ParameterButtonsComponent (juce::AudioProcessor* processor, juce::RangedAudioParameter& parameter);

    /** Lights the button of the parameter's current step. */
    void updateButtons();

    juce::OwnedArray<juce::TextButton> buttons;

protected:
    void layoutEditor (juce::Rectangle<int> area) override;

private:
    ParameterChangeRelay relay; // last, so that it stops listening before the buttons go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterButtonsComponent)
};
} // namespace ParameterTreeItems
