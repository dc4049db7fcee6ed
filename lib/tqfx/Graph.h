#pragma once

#include "GraphRenderPlan.h"
#include "Processor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tqfx
{
/** A node that owns other nodes and runs them between one stereo input and one stereo output.
    Its "mute" and "bypass" switches crossfade over 10 ms between the processed signal, the
    untouched input and silence; latency changes of its nodes are passed on to its listeners.

    A switch may change, and a reset come, on any thread while audio runs: the listener and the
    reset only record the new state, and the audio thread starts the fade or sets the gains (and
    resets the nodes) at the start of its next block. A reset also goes straight on to the nodes,
    each of which takes a reset from any thread.

    The inner juce::AudioProcessorGraph holds the nodes and their connections; the nodes are
    prepared here and run by a GraphRenderPlan, made whenever the structure, the block size or a
    latency changes and handed to the audio thread at the start of its next block. */
class Graph : public Processor,
              public juce::AudioProcessorListener,
              public juce::AudioProcessorParameter::Listener
{
public:
    Graph();
    ~Graph() override;

    /** Takes ownership of a node that is in no graph, sets its nodeID and prepares it. */
    void addProcessor (Processor* node);

    /** Connects channel 0 to 0 and 1 to 1 of two nodes (input/output nodes included). */
    void connect (juce::AudioProcessorGraph::NodeID source, juce::AudioProcessorGraph::NodeID destination);

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    /** Passes the flag on to the nodes only when it changes: hosts set it before every block. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    juce::Array<Processor*> getChildProcessors() override;

    /** Passes the position on to every node; comes on the audio thread before every block. */
    void setPositionInfo (const juce::AudioPlayHead::PositionInfo& info) override;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    juce::AudioParameterBool* mute = nullptr;
    juce::AudioParameterBool* bypass = nullptr;

    juce::AudioProcessorGraph::Node::Ptr audioInputNode;
    juce::AudioProcessorGraph::Node::Ptr audioOutputNode;

private:
    struct GainTargets
    {
        float dry, wet;
    };

    static GainTargets targetsOfState (int switchState);
    int currentSwitchState() const;
    void applySwitchRequest();
    void applyGainsReset();
    void ensureScratchSize (int numChannels, int numSamples);

    /** Releases and prepares the nodes as JUCE's graph does: all of them when the settings
        change, else only those not prepared yet; none without settings. */
    struct PrepareSettings
    {
        double sampleRate;
        int blockSize;
        bool operator!= (const PrepareSettings& other) const noexcept { return sampleRate != other.sampleRate || blockSize != other.blockSize; }
    };
    void applySettings (std::optional<PrepareSettings> settings);

    /** Makes a plan for the current structure and hands it to the audio thread (while prepared);
        returns the graph's latency. */
    int rebuildPlan();
    void publishPlan (std::unique_ptr<GraphRenderPlan> plan);
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    double sampleRate = 44100.0;
    int blockSize = 1024;
    juce::SmoothedValue<float> dryGain { 0.0f };
    juce::SmoothedValue<float> wetGain { 0.0f };
    juce::AudioProcessorGraph innerGraph;
    juce::AudioBuffer<float> processed;
    juce::MidiBuffer nodeMidi;

    std::optional<PrepareSettings> appliedSettings;
    std::set<juce::uint32> preparedNodes;
    std::mutex planBuilding;

    // A new plan waits under the spin lock until the audio thread swaps it for its own; the one it
    // gives back is freed by the next publishPlan, never on the audio thread.
    juce::SpinLock planExchange;
    std::unique_ptr<GraphRenderPlan> waitingPlan;
    std::atomic<bool> planWaiting { false };
    std::unique_ptr<GraphRenderPlan> audioPlan;

    // The nodes added with addProcessor, in order; read on the audio thread without casting.
    juce::Array<Processor*> nodes;

    // A switch change handed from its listener to the audio thread: the targets' state (see
    // targetsOfState), whether the nodes start from rest, and that a request is waiting.
    std::atomic<int> requestedState { 0 };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> switchRequested { false };

    // A reset handed to the audio thread: the switches' state then, whose gains it takes at once.
    std::atomic<int> stateAtReset { 0 };
    std::atomic<bool> gainsResetPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
};

/** Inverts the signal on every channel. */
class PhaseInverter : public Processor
{
public:
    PhaseInverter()
        : Processor (1, 1)
    {
    }

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using Processor::processBlock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseInverter)
};
} // namespace tqfx
