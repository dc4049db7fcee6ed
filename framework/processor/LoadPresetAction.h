#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QeloAudioProcessor;

/** A preset load, undoable: undo puts every parameter back and selects the previous preset
    with its modified flag, without reading its file; redo loads the preset again. */
class LoadPresetAction : public juce::UndoableAction
{
public:
    /** Records the current preset, its modified flag and every parameter's value. */
    LoadPresetAction (QeloAudioProcessor& processor, int presetId);
    ~LoadPresetAction() override = default;

    /** Raises the preset manager's PresetException when the preset cannot be loaded. */
    bool perform() override;

    /** Raises PresetException "Invalid preset id" when the previous preset has gone, after
        the values are back. */
    bool undo() override;

    int getSizeInUnits() override { return 10; }

    QeloAudioProcessor& processor;
    const int previousPresetId;
    const int presetId;
    const bool previousModified;
    const juce::Array<float> previousValues;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadPresetAction)
};
