/*
 * Lays out a processor's header row, with the name on the left and a check box on the right. For a
 * tqfx processing node, the box is bound to the save flag of each parameter.
 */
#include "ProcessorComponent.h"

#include <tqfx/Processor.h>

namespace ParameterTreeItems
{
ProcessorComponent::ProcessorComponent (juce::AudioProcessor* processorToShow)
    : processor (processorToShow)
{
    nameLabel.setText (processor->getName(), juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    checkBox.setState (0);

    if (auto* node = dynamic_cast<tqfx::Processor*> (processor))
    {
        juce::Array<juce::Value> flags;

        for (int i = 0; i < node->getParameters().size(); ++i)
            flags.add (node->getParameterSaveFlag (i));

        checkBox.setValues (flags);
        addAndMakeVisible (checkBox);
    }
    else
    {
        // Other processors keep the box as a hidden child, so resized still places it and the name
        // keeps the same width.
        addChildComponent (checkBox);
    }
}

void ProcessorComponent::resized()
{
    const auto w = getWidth();
    // The box takes at most 22 pixels; on a row 15 wide it takes all 15, leaving the name none.
    const auto b = juce::jmin (w, 22);
    checkBox.setBounds (w - b, 0, b, getHeight());
    nameLabel.setBounds (0, 0, w - b, getHeight());
}
} // namespace ParameterTreeItems
