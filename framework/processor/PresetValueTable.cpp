/*
 * Walks the graph once and records, per parameter of each node carrying the document's tag,
 * whether the document names that node and which normalised value it sets. applyValues and
 * applyFlags then replay those entries without touching the document.
 */
#include "PresetValueTable.h"

PresetValueTable::PresetValueTable (tqfx::Processor& root, const juce::XmlElement& document)
{
    const auto tag = document.getStringAttribute ("tag");
    root.visitProcessors ([&] (tqfx::Processor& node)
                          { addNode (node, document, tag); });
}

void PresetValueTable::addNode (tqfx::Processor& node, const juce::XmlElement& document, const juce::String& tag)
{
    // Nodes of another tag get no entries, so applying never changes them.
    if (node.getTag() != tag)
        return;

    const auto* element = document.getChildByAttribute ("name", node.getName());

    for (auto* parameter : node.getParameters())
    {
        // Made here, so that applying never has to.
        node.getParameterSaveFlag (parameter->getParameterIndex());

        Entry entry;
        entry.node = &node;
        entry.parameter = parameter;
        entry.named = element != nullptr;

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Only a ranged parameter whose id appears under the node's element gets a value; the text
        // goes through getValueForText into normalised form.
        if (auto* child = ranged != nullptr && element != nullptr ? element->getChildByAttribute ("id", ranged->getParameterID()) : nullptr)
        {
            entry.hasValue = true;
            entry.value = ranged->getValueForText (child->getStringAttribute ("value"));
        }

        entries.push_back (entry);
    }
}

void PresetValueTable::applyValues (const Filter& filter) const
{
    for (const auto& entry : entries)
    {
        if (! entry.hasValue || (filter && ! filter (entry.parameter)))
            continue;

        // Listeners are told of the new value, but the host is not.
        entry.parameter->setValue (entry.value);
        entry.parameter->sendValueChangedMessageToListeners (entry.value);
    }
}

void PresetValueTable::applyFlags (const Filter& filter) const
{
    for (const auto& entry : entries)
        if (! entry.named || ! filter || filter (entry.parameter))
            entry.node->getParameterSaveFlag (entry.parameter->getParameterIndex()) = entry.hasValue;
}
