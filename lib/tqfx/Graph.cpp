/*
 * Hosts child processors in an inner juce graph between a stereo input node and a stereo output
 * node, with mute and bypass switches faded over 10 ms. Adding a node or connection builds a
 * render plan under a mutex and hands it over through a spin-locked slot that render takes only
 * when it gets the lock, so the audio thread never waits for it. Switch changes and resets arrive
 * as atomics, taken at the start of processBlock: reset first, then the switch. While both gains
 * are still, a block is rendered, cleared or left dry; while either ramps, both paths are rendered
 * and mixed per sample.
 */
#include "Graph.h"

namespace tqfx
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

namespace
{
// The switch states, as handed to the audio thread.
enum SwitchState
{
    active = 0,
    bypassed,
    muted
};
} // namespace

Graph::Graph()
    : Processor (1, 1)
{
    innerGraph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    audioInputNode = innerGraph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    audioOutputNode = innerGraph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));

    addParameter (mute = new juce::AudioParameterBool ({ "mute", 1 }, "Mute", false));
    addParameter (bypass = new juce::AudioParameterBool ({ "bypass", 1 }, "Bypass", false));
    mute->addListener (this);
    bypass->addListener (this);
}

Graph::~Graph()
{
    mute->removeListener (this);
    bypass->removeListener (this);
    audioInputNode = nullptr;
    audioOutputNode = nullptr;
}

void Graph::addProcessor (Processor* node)
{
    // A node already carrying a node ID is rejected in debug builds.
    jassert (node != nullptr && node->nodeID == juce::AudioProcessorGraph::NodeID());

    // From here the inner graph owns the node.
    std::unique_ptr<Processor> owned (node);
    auto added = innerGraph.addNode (std::move (owned));

    if (added == nullptr)
        return; // the inner graph refused it and has deleted it

    node->nodeID = added->nodeID;
    node->addListener (this);
    node->setNonRealtime (isNonRealtime());

    // Once prepared, the node is marked so applySettings does not prepare it again, and a new plan
    // is published that includes it.
    if (appliedSettings.has_value())
    {
        node->setRateAndBufferSizeDetails (sampleRate, blockSize);
        preparedNodes.insert (node->nodeID.uid);
    }

    node->prepareToPlay (sampleRate, blockSize);
    nodes.add (node);

    if (appliedSettings.has_value())
        rebuildPlan();
}

void Graph::connect (juce::AudioProcessorGraph::NodeID source, juce::AudioProcessorGraph::NodeID destination)
{
    auto changed = false;

    for (int channel = 0; channel < 2; ++channel)
    {
        const juce::AudioProcessorGraph::Connection connection { { source, channel }, { destination, channel } };

        // Pairs channel 0 with 0 and 1 with 1, skipping connections that are impossible or already
        // present.
        if (innerGraph.canConnect (connection) && ! innerGraph.isConnected (connection))
            changed = innerGraph.addConnection (connection) || changed;
    }

    if (changed && appliedSettings.has_value())
        rebuildPlan();
}

juce::Array<Processor*> Graph::getChildProcessors()
{
    return nodes;
}

void Graph::setPositionInfo (const juce::AudioPlayHead::PositionInfo& info)
{
    for (auto* node : nodes)
        node->setPositionInfo (info);
}

//==============================================================================
int Graph::currentSwitchState() const
{
    // Mute outranks bypass.
    return mute->get() ? muted : (bypass->get() ? bypassed : active);
}

// Muted silences both paths, bypassed keeps only the dry input, active keeps only the processed
// signal.
Graph::GainTargets Graph::targetsOfState (int state)
{
    if (state == muted)
        return { 0.0f, 0.0f };

    if (state == bypassed)
        return { 1.0f, 0.0f };

    return { 0.0f, 1.0f };
}

void Graph::ensureScratchSize (int numChannels, int numSamples)
{
    // Allocates only for a block larger than the prepared size.
    processed.setSize (std::max (numChannels, processed.getNumChannels()),
                       std::max (numSamples, processed.getNumSamples()),
                       false, false, true);
}

void Graph::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;

    // Switch fades last 10 ms.
    dryGain.reset (sampleRate, 0.01);
    wetGain.reset (sampleRate, 0.01);

    ensureScratchSize (2 * getBusCount (true), maximumBlockSize);

    innerGraph.setPlayConfigDetails (2 * getBusCount (true), 2 * getBusCount (false), sampleRate, blockSize);
    // Prepares each node not yet prepared at these settings, then publishes a plan built for this
    // block size.
    applySettings (PrepareSettings { sampleRate, blockSize });
    rebuildPlan();

    // Makes the gains jump to the current switch state rather than fade in at the first block.
    reset();
}

void Graph::applySettings (std::optional<PrepareSettings> settings)
{
    // A change of rate, block size or prepared state releases every node and forgets which were
    // prepared, so the loop below prepares them all again.
    const auto changed = settings.has_value() != appliedSettings.has_value() || (settings.has_value() && *settings != *appliedSettings);
    appliedSettings = settings;

    if (changed)
    {
        for (auto* node : innerGraph.getNodes())
            node->getProcessor()->releaseResources();

        preparedNodes.clear();
    }

    if (! settings.has_value())
        return;

    for (auto* node : innerGraph.getNodes())
    {
        // insert fails for a node already prepared, which is then skipped.
        if (! preparedNodes.insert (node->nodeID.uid).second)
            continue;

        auto* processor = node->getProcessor();
        processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        processor->setRateAndBufferSizeDetails (settings->sampleRate, settings->blockSize);
        processor->prepareToPlay (settings->sampleRate, settings->blockSize);
    }
}

int Graph::rebuildPlan()
{
    // The mutex keeps builders apart; the plan is built outside the spin lock so the audio
    // thread's try stays short.
    const std::lock_guard<std::mutex> building (planBuilding);
    const auto prepared = appliedSettings.has_value();
    auto plan = std::make_unique<GraphRenderPlan> (innerGraph, audioInputNode->nodeID, audioOutputNode->nodeID,
                                                   prepared ? std::max (1, blockSize) : 0);
    const auto latency = plan->getLatencySamples();

    if (prepared)
        publishPlan (std::move (plan));

    return latency;
}

void Graph::publishPlan (std::unique_ptr<GraphRenderPlan> plan)
{
    // Declared outside the lock so the displaced plan is destroyed after the spin lock is
    // released.
    std::unique_ptr<GraphRenderPlan> old;

    {
        const juce::SpinLock::ScopedLockType exchange (planExchange);
        old = std::move (waitingPlan);
        waitingPlan = std::move (plan);
        planWaiting.store (true, std::memory_order_release);
    }
}

void Graph::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    if (planWaiting.load (std::memory_order_acquire))
    {
        // If a publisher holds the lock, the current plan plays this block and the swap is retried
        // next time. The old plan goes into waitingPlan, so it is destroyed by the next
        // publishPlan, not on the audio thread.
        const juce::SpinLock::ScopedTryLockType exchange (planExchange);

        if (exchange.isLocked() && planWaiting.load (std::memory_order_relaxed))
        {
            std::swap (audioPlan, waitingPlan);
            planWaiting.store (false, std::memory_order_relaxed);
        }
    }

    // Not prepared (or released): silence, as from JUCE's graph.
    if (audioPlan == nullptr)
        buffer.clear();
    else
        audioPlan->process (buffer, nodeMidi);

    // The graph has no MIDI output.
    if (! midi.isEmpty())
        midi.clear();
}

void Graph::releaseResources()
{
    // Nodes are released first, then a null plan is published so render outputs silence.
    applySettings (std::nullopt);
    publishPlan (nullptr);
}

void Graph::reset()
{
    // Does all that a waiting switch request would; one that comes after this still counts.
    switchRequested.store (false);
    resetRequested.store (false);

    stateAtReset.store (currentSwitchState());
    // Stored after stateAtReset with release ordering, so applyGainsReset reads the matching
    // state.
    gainsResetPending.store (true, std::memory_order_release);
    innerGraph.reset();
}

void Graph::applyGainsReset()
{
    if (! gainsResetPending.load (std::memory_order_relaxed) || ! gainsResetPending.exchange (false, std::memory_order_acquire))
        return;

    const auto targets = targetsOfState (stateAtReset.load());
    dryGain.setCurrentAndTargetValue (targets.dry);
    wetGain.setCurrentAndTargetValue (targets.wet);
}

void Graph::setNonRealtime (bool isNonRealtime) noexcept
{
    if (isNonRealtime == Processor::isNonRealtime())
        return;

    Processor::setNonRealtime (isNonRealtime);
    innerGraph.setNonRealtime (isNonRealtime);
}

void Graph::parameterValueChanged (int, float)
{
    // Any thread: the fade and the nodes belong to the audio thread, which takes the request at
    // the start of its next block.
    const auto state = currentSwitchState();
    // Read fresh from both parameters, so a later change overwrites any earlier one not yet taken.
    requestedState.store (state);

    // Coming back to the processed signal: its nodes start from rest.
    if (state == active)
        resetRequested.store (true);

    // Set last with release ordering, after requestedState and resetRequested.
    switchRequested.store (true, std::memory_order_release);
}

void Graph::applySwitchRequest()
{
    if (! switchRequested.load (std::memory_order_relaxed) || ! switchRequested.exchange (false, std::memory_order_acquire))
        return;

    const auto targets = targetsOfState (requestedState.load());
    dryGain.setTargetValue (targets.dry);
    wetGain.setTargetValue (targets.wet);

    // Resets the nodes on the audio thread, before this block renders.
    if (resetRequested.exchange (false))
        innerGraph.reset();
}

void Graph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    applyGainsReset();
    applySwitchRequest();

    if (! dryGain.isSmoothing() && ! wetGain.isSmoothing())
    {
        // The gains, not the switches, say which state holds: a switch is stored a moment before
        // its listener starts the fade, and a block in between must not jump ahead of the fade.
        if (wetGain.getTargetValue() == 1.0f)
            render (buffer, midi);
        else if (dryGain.getTargetValue() == 0.0f)
            buffer.clear();
        return;
    }

    ensureScratchSize (numChannels, numSamples);
    // The scratch holds the processed copy while the buffer keeps the dry input; this buffer
    // refers to the scratch's memory without allocating.
    juce::AudioBuffer<float> copy (processed.getArrayOfWritePointers(), numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        copy.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    render (copy, midi);

    auto* const* out = buffer.getArrayOfWritePointers();
    const auto* const* wet = copy.getArrayOfReadPointers();

    // Mixes per sample until both gains stop ramping.
    int i = 0;
    for (; i < numSamples; ++i)
    {
        if (! dryGain.isSmoothing() && ! wetGain.isSmoothing())
            break;

        const auto d = dryGain.getNextValue();
        const auto w = wetGain.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][i] = d * out[ch][i] + w * wet[ch][i];
    }

    // After the fade: both gains 0 clears the rest, wet 1 copies the processed signal; with dry 1
    // the rest keeps its dry input.
    if (i < numSamples && dryGain.getCurrentValue() == 0.0f)
    {
        const auto wetGainNow = wetGain.getCurrentValue();

        if (wetGainNow == 0.0f)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.clear (ch, i, numSamples - i);
        }
        else if (wetGainNow == 1.0f)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, i, copy, ch, i, numSamples - i);
        }
    }
}

void Graph::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (! details.latencyChanged)
        return;

    // Paths of other latencies get other delays: a new plan, and the latency at the output.
    const auto latency = rebuildPlan();

    // The latency is only reported when it differs.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
void PhaseInverter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Inverts the polarity of every channel.
    buffer.applyGain (-1.0f);
}
} // namespace tqfx
