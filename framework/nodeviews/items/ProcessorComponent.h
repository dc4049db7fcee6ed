#pragma once

#include "../TriStateCheckBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterTreeItems
{
/** A processor's own row: its name and, for a processing node, one box over the save flags of
    all its parameters. */
class ProcessorComponent : public juce::Component
{
public:
    explicit ProcessorComponent (juce::AudioProcessor* processor);

    void resized() override;

    juce::Label nameLabel;
    TriStateCheckBox checkBox;

private:
    juce::AudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorComponent)
};
} // namespace ParameterTreeItems
