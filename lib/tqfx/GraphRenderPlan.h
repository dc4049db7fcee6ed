#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tqfx
{
/** The steps that render the nodes of a juce::AudioProcessorGraph on one block, made once when
    the graph's structure or block size changes and then run without locks or allocation.

    The nodes run in the order the JUCE graph would run them, and every input is made up as there:
    a copy where a signal is needed again later, the same sums in the same order, the same delays
    where parallel paths differ in latency. Unlike there, the block itself is the signal of the
    graph's audio input node, so a chain of nodes runs in place on it, and it only receives the
    output at the end when the output did not come out in it already. Nodes that only read their
    audio read their source's signal where it lies, and a shared silent channel when nothing is
    connected to them; nodes that do nothing with audio are not called. The graph's own I/O nodes
    are not run; JUCE's per-node callback lock, play head and node bypass are not used (nodes get
    the position through tqfx::Processor::setPositionInfo, and the graph's nodes cannot be reached
    to be bypassed). Every node gets the same MIDI buffer, empty. */
class GraphRenderPlan
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    /** Steps for the graph's nodes and connections as they are now, for blocks of up to
        maximumBlockSize samples (0: only the latency is worked out). */
    GraphRenderPlan (const juce::AudioProcessorGraph& graph, NodeID audioInputNode, NodeID audioOutputNode,
                     int maximumBlockSize);

    /** The latency at the graph's output: the longest path of node latencies to it. */
    int getLatencySamples() const noexcept { return layout.latencySamples; }

    /** Renders the block in place; a block longer than the prepared size runs in parts. Every
        node gets the given MIDI buffer, emptied when a node left events in it. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& nodeMidi) noexcept;

private:
    enum class StepType
    {
        clear,
        copy,
        add,
        delay,
        process
    };

    struct Step
    {
        StepType type;
        int a;     // the buffer written (clear, delay), or the one read (copy, add); the node (process)
        int b = 0; // the buffer written (copy, add); the delay line (delay)
    };

    struct NodeStep
    {
        juce::AudioProcessor* processor;
        int firstChannel; // into channelBuffers
        int numChannels;
        bool producesMidi;
    };

    struct DelayLine
    {
        std::vector<float> samples;
        int readIndex = 0;
        int writeIndex = 0;
    };

    /** The steps and where every signal lies. */
    struct Layout
    {
        std::vector<Step> steps;
        std::vector<NodeStep> nodeSteps;
        std::vector<int> channelBuffers;
        std::vector<DelayLine> delayLines;

        // Buffer 0 is the silent channel, 1 to numInputChannels the block's channels; the rest are ours.
        int numInputChannels = 0;
        int numBuffers = 0;
        std::vector<int> outputBuffers; // per output channel
        int latencySamples = 0;

        int countCopies() const noexcept;
    };

    class Builder;

    void processPart (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, juce::MidiBuffer& nodeMidi) noexcept;

    Layout layout;
    int maximumBlockSize = 0;

    /** Points the nodes' buffers at the current part's channels. */
    void pointNodeBuffers (int numSamples) noexcept;

    juce::AudioBuffer<float> scratch; // the silent channel, the spare input channels, then ours
    std::vector<float*> pointers;     // per buffer, for the current part
    std::vector<float*> nodeChannels; // room for the channels of any node

    // Per node step, the buffer it is handed; pointed again only when the block's channels or
    // the part's length differ from the part before.
    std::vector<juce::AudioBuffer<float>> nodeBuffers;
    int nodeBuffersLength = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphRenderPlan)
};
} // namespace tqfx
