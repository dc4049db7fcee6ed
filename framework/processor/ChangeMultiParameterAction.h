#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Two parameters set together (a handle dragged in two dimensions), undoable; a stream of
    them on the same parameters in the same order merges into one step. */
class ChangeMultiParameterAction : public juce::UndoableAction
{
public:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter;
        float oldValue;
        float newValue;
    };

    /** Takes each parameter's current value as the value to go back to. */
    ChangeMultiParameterAction (juce::AudioProcessorParameter& first, float firstValue,
                                juce::AudioProcessorParameter& second, float secondValue);
    ~ChangeMultiParameterAction() override = default;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 0; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

    const juce::Array<Entry> entries;

private:
    explicit ChangeMultiParameterAction (juce::Array<Entry> entries);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeMultiParameterAction)
};
