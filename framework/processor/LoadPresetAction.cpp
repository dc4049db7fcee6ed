/*
 * Undoable preset load: the constructor snapshots the preset id, modified flag and all parameter
 * values before perform loads; undo writes the snapshot back.
 */
#include "LoadPresetAction.h"

#include "QeloAudioProcessor.h"

#include "../presets/PresetManager.h"

namespace
{
juce::Array<float> valuesOf (const QeloAudioProcessor& processor)
{
    juce::Array<float> values;
    for (auto* p : processor.getParameters())
        values.add (p->getValue());
    return values;
}
} // namespace

LoadPresetAction::LoadPresetAction (QeloAudioProcessor& p, int id)
    : processor (p)
    , previousPresetId (p.getPresetManager().getCurrentPreset().id)
    , presetId (id)
    , previousModified (p.getPresetManager().isModified())
    , previousValues (valuesOf (p))
{
}

bool LoadPresetAction::perform()
{
    processor.getPresetManager().loadPreset (presetId);
    return true;
}

bool LoadPresetAction::undo()
{
    const auto& parameters = processor.getParameters();
    // Any parameter beyond the snapshot's count gets 0. The values are written before
    // setCurrentPreset, so they stay back even if it throws.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (i < previousValues.size() ? previousValues[i] : 0.0f);

    processor.getPresetManager().setCurrentPreset (previousPresetId, previousModified);
    return true;
}
