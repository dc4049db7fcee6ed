/*
 * Builds one TextButton per parameter step, labelled with the step's text; a click sets the
 * parameter to that step, and the relay relights the buttons after any change to the parameter,
 * from any thread.
 */
#include "ParameterButtonsComponent.h"

namespace ParameterTreeItems
{
ParameterButtonsComponent::ParameterButtonsComponent (juce::AudioProcessor* processorToShow, juce::RangedAudioParameter& parameterToShow)
    : ParameterComponent (processorToShow, parameterToShow)
    , relay (parameterToShow, [this]
             { updateButtons(); })
{
    const auto numSteps = parameter.getNumSteps();

    for (int i = 0; i < numSteps; ++i)
    {
        auto* button = buttons.add (new juce::TextButton (stepText (parameter, i)));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffaaaacc));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
        // Inner edges join: the first button connects only on its right, the last only on its
        // left, the middle ones on both.
        button->setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) | (i < numSteps - 1 ? juce::Button::ConnectedOnRight : 0));
        button->onClick = [this, i]
        { parameter.setValueNotifyingHost (stepValue (parameter, i)); };
        addAndMakeVisible (button);
    }

    // Lights the current step at start; the relay reacts only to later changes.
    updateButtons();
}

void ParameterButtonsComponent::updateButtons()
{
    // currentStep gives -1 for a non-finite value, and then no button is lit.
    const auto current = currentStep (parameter);

    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setToggleState (i == current, juce::dontSendNotification);
}

void ParameterButtonsComponent::layoutEditor (juce::Rectangle<int> area)
{
    if (buttons.isEmpty())
        return;

    // At 100 pixels and 3 buttons, width is 33: buttons at 0, 33 and 66, each 33 wide, leaving the
    // last pixel empty.
    const auto width = area.getWidth() / buttons.size();
    auto x = area.getX();

    for (auto* button : buttons)
    {
        const auto w = juce::jmin (area.getRight() - x, width);
        button->setBounds (x, area.getY(), w, area.getHeight());
        x += w;
    }
}
} // namespace ParameterTreeItems
