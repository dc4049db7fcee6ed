#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One parameter set to a new value, undoable; a stream of them on one parameter inside a
    transaction merges into one step from the first old value to the last new value. */
class ChangeParameterAction : public juce::UndoableAction
{
public:
    /** Takes the parameter's current value as the value to go back to. */
    ChangeParameterAction (juce::AudioProcessorParameter& parameter, float newValue);
    ~ChangeParameterAction() override = default;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 0; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

    juce::AudioProcessorParameter* const parameter;
    const float oldValue;
    const float newValue;

private:
    ChangeParameterAction (juce::AudioProcessorParameter& parameter, float oldValue, float newValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeParameterAction)
};
