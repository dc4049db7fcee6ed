#pragma once

#include "TestNodes.h"

#include <processor/QeloAudioProcessor.h>
#include <tqfx/Gain.h>

namespace qelo::test
{
/** A minimal product on the processor base: one host parameter driving a gain node, followed by
    a probe node (left x 2, right x 3) that records what reaches it. */
class TestProduct : public QeloAudioProcessor
{
public:
    const juce::String getName() const override { return "Test Product"; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 2.0f, 1.0f));
    }

    void buildGraph() override
    {
        gainNode = new tqfx::Gain (0.0f, 2.0f, 1.0f);
        probe = new ProbeNode (2.0f, 3.0f);
        graph.addProcessor (gainNode);
        graph.addProcessor (probe);
        graph.connect (graph.audioInputNode->nodeID, gainNode->nodeID);
        graph.connect (gainNode->nodeID, probe->nodeID);
        graph.connect (probe->nodeID, graph.audioOutputNode->nodeID);
    }

    void parameterValueChanged (int index, float value) override
    {
        QeloAudioProcessor::parameterValueChanged (index, value);
        if (auto* level = parameters->getParameter ("level"); level != nullptr && index == level->getParameterIndex())
            *gainNode->gain = level->convertFrom0to1 (value);
    }

    tqfx::Gain* gainNode = nullptr;
    ProbeNode* probe = nullptr;
};
} // namespace qelo::test
