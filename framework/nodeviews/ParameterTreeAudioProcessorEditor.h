#pragma once

#include "ParameterTree.h"

/** An editor that the parameter tree of its processor fills. */
class ParameterTreeAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ParameterTreeAudioProcessorEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    ParameterTree tree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterTreeAudioProcessorEditor)
};
