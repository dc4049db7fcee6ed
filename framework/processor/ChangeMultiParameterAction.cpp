/*
 * Undoable step that sets several parameters at once, each entry holding the value to restore and
 * the value to set. Perform and undo walk the entries in order. A following action over the same
 * parameters in the same order merges with it into one step.
 */
#include "ChangeMultiParameterAction.h"

ChangeMultiParameterAction::ChangeMultiParameterAction (juce::AudioProcessorParameter& first, float firstValue,
                                                        juce::AudioProcessorParameter& second, float secondValue)
    : ChangeMultiParameterAction (juce::Array<Entry> { Entry { &first, first.getValue(), firstValue },
                                                       Entry { &second, second.getValue(), secondValue } })
{
}

ChangeMultiParameterAction::ChangeMultiParameterAction (juce::Array<Entry> e)
    : entries (std::move (e))
{
}

bool ChangeMultiParameterAction::perform()
{
    for (const auto& e : entries)
        e.parameter->setValueNotifyingHost (e.newValue);
    return true;
}

bool ChangeMultiParameterAction::undo()
{
    for (const auto& e : entries)
        e.parameter->setValueNotifyingHost (e.oldValue);
    return true;
}

juce::UndoableAction* ChangeMultiParameterAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    auto* next = dynamic_cast<ChangeMultiParameterAction*> (nextAction);
    // Merging needs the same count of entries and, in the loop below, the same parameter at each
    // position.
    if (next == nullptr || next->entries.size() != entries.size())
        return nullptr;

    // The merged step keeps this step's old values and takes the next step's new values. Dragging
    // from 0.2 to 0.5 and then to 0.7 becomes one step from 0.2 to 0.7.
    auto merged = entries;
    for (int i = 0; i < merged.size(); ++i)
    {
        if (next->entries.getReference (i).parameter != merged.getReference (i).parameter)
            return nullptr;
        merged.getReference (i).newValue = next->entries.getReference (i).newValue;
    }

    return new ChangeMultiParameterAction (std::move (merged));
}
