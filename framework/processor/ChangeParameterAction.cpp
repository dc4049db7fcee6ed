/*
 * Undoable change of one parameter from an old to a new value, and merging of consecutive changes
 * to the same parameter.
 */
#include "ChangeParameterAction.h"

ChangeParameterAction::ChangeParameterAction (juce::AudioProcessorParameter& p, float value)
    : ChangeParameterAction (p, p.getValue(), value)
{
}

ChangeParameterAction::ChangeParameterAction (juce::AudioProcessorParameter& p, float previous, float value)
    : parameter (&p)
    , oldValue (previous)
    , newValue (value)
{
}

bool ChangeParameterAction::perform()
{
    parameter->setValueNotifyingHost (newValue);
    return true;
}

bool ChangeParameterAction::undo()
{
    parameter->setValueNotifyingHost (oldValue);
    return true;
}

juce::UndoableAction* ChangeParameterAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    if (auto* next = dynamic_cast<ChangeParameterAction*> (nextAction); next != nullptr && next->parameter == parameter)
        return new ChangeParameterAction (*parameter, oldValue, next->newValue);

    return nullptr;
}
