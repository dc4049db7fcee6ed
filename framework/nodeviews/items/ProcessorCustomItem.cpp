/*
 * Holds a node's custom view for a tree row and hands it to the tree once. On the next height
 * query or row request, it asks the node for a new one.
 */
#include "ProcessorCustomItem.h"

#include <tqfx/Processor.h>

namespace ParameterTreeItems
{
ProcessorCustomItem::ProcessorCustomItem (tqfx::Processor& nodeToShow, std::unique_ptr<juce::Component> viewToShow)
    : node (&nodeToShow)
    , view (std::move (viewToShow))
{
}

void ProcessorCustomItem::makeViewIfNeeded() const
{
    if (view == nullptr)
        view = node->createView();
}

int ProcessorCustomItem::getItemHeight() const
{
    makeViewIfNeeded();
    return view != nullptr ? view->getHeight() : 0;
}

std::unique_ptr<juce::Component> ProcessorCustomItem::createItemComponent()
{
    makeViewIfNeeded();
    // Moving the view out leaves the member empty, which makes makeViewIfNeeded ask the node again
    // next time.
    return std::move (view);
}
} // namespace ParameterTreeItems
