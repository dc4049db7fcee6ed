#include "ParameterTree.h"

#include "items/ProcessorItem.h"

#include <tqfx/Processor.h>

ParameterTree::ParameterTree (juce::AudioProcessor* processor)
    : juce::TreeView (juce::String())
{
    setRootItem (new ParameterTreeItems::Processor (processor));
    setRootItemVisible (false); // also opens the root, so its rows are the tree's rows
}

ParameterTree::~ParameterTree()
{
    deleteRootItem();
}

void collectNodeNames (juce::StringArray& names, tqfx::Processor& node)
{
    const auto name = node.getName();

    if (! names.contains (name))
        names.add (name);
}
