#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tqfx
{
class Processor;
}

/** A developer's view of one processor's parameters: a row per parameter with a control that
    suits it and the node's save flag, after the node's custom view when it has one. */
class ParameterTree : public juce::TreeView
{
public:
    explicit ParameterTree (juce::AudioProcessor* processor);
    ~ParameterTree() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterTree)
};

/** Appends the node's name unless the list holds it already (case-sensitive). As the visitor of
    tqfx::Processor::visitProcessors it lists the distinct names of a node and its descendants. */
void collectNodeNames (juce::StringArray& names, tqfx::Processor& node);
