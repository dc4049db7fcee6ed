/*
 * Builds a processor's tree item and its header row. Each time the item opens, its children are
 * rebuilt: the node's custom view first, then one row per parameter.
 */
#include "ProcessorItem.h"

#include "ParameterItem.h"
#include "ProcessorComponent.h"
#include "ProcessorCustomItem.h"

#include <tqfx/Processor.h>

namespace ParameterTreeItems
{
Processor::Processor (juce::AudioProcessor* processorToShow)
    : processor (processorToShow)
{
}

std::unique_ptr<juce::Component> Processor::createItemComponent()
{
    return std::make_unique<ProcessorComponent> (processor);
}

void Processor::itemOpennessChanged (bool isNowOpen)
{
    // Children are dropped on close as well, so each opening shows the current parameters and a
    // fresh view.
    clearSubItems();

    if (isNowOpen)
        buildChildren();
}

void Processor::buildChildren()
{
    if (auto* node = dynamic_cast<tqfx::Processor*> (processor))
        if (auto view = node->createView())
            addSubItem (new ProcessorCustomItem (*node, std::move (view)));

    for (auto* parameter : processor->getParameters())
        addSubItem (new Parameter (processor, parameter));
}
} // namespace ParameterTreeItems
