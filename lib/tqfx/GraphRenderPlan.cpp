/*
 * Turns a juce::AudioProcessorGraph's audio connections into a flat list of clear, copy, add,
 * delay and process steps over numbered channel buffers, then replays that list on each block.
 * Builder walks the nodes in JUCE's order and tracks which node outputs each buffer holds, so a
 * buffer is reused once no later node reads it and lagging inputs get delay steps that line up
 * their latency. The constructor builds twice, once letting the block's channels stay with their
 * first reader, keeps whichever layout needs fewer copies, and sizes the scratch and pointer
 * tables. process splits long blocks into parts, and processPart points buffers 1 to
 * numInputChannels at the block's channels, runs the steps and leaves the output in the block.
 */
#include "GraphRenderPlan.h"

#include "Processor.h"

#include <algorithm>
#include <map>
#include <set>

namespace tqfx
{
namespace
{
using Node = juce::AudioProcessorGraph::Node;
using NodeID = juce::AudioProcessorGraph::NodeID;
using NodeAndChannel = juce::AudioProcessorGraph::NodeAndChannel;
using Connection = juce::AudioProcessorGraph::Connection;

// Stands for a buffer taken for a sum that has no owner yet.
const NodeAndChannel reservedForSum { NodeID (0x7ffffffd), 0 };
} // namespace

/** Works out the steps as JUCE's graph does (same order, same copies, sums and delays), with the
    block as the input node's signal and an output that stays where it is until the end. */
class GraphRenderPlan::Builder
{
public:
    // Fills the layout in one pass; the last flag only matters where a node would write over one
    // of the block's channels that a later node still reads.
    Builder (Layout& layoutToFill, const juce::AudioProcessorGraph& graph, NodeID inputNodeID, NodeID outputNodeID,
             bool blockChannelsStayWithTheirFirstReader)
        : plan (layoutToFill)
        , inputNode (inputNodeID)
        , outputNode (outputNodeID)
        , keepBlockChannels (blockChannelsStayWithTheirFirstReader)
    {
        for (const auto& c : graph.getConnections())
        {
            // The plan carries audio only, so MIDI connections play no part in the order, the
            // buffers or the latency.
            if (c.source.isMIDI() || c.destination.isMIDI())
                continue;

            // sourcesOf is per channel and drives the buffer choices; sourceNodesOf is per node
            // and drives the order and the latency.
            sourcesOf[c.destination].insert (c.source);
            sourceNodesOf[c.destination.nodeID].insert (c.source.nodeID);
            connections.insert (c);
        }

        // The order must come first: every later check runs over orderedNodes by step index.
        createOrderedNodeList (graph.getNodes());

        // Without that node in the graph, numInputChannels keeps the value the layout already had.
        if (auto* in = graph.getNodeForId (inputNode))
            plan.numInputChannels = in->getProcessor()->getTotalNumOutputChannels();

        // Buffer 0 is the silent channel; 1 to numInputChannels hold the block's channels.
        buffers.resize ((size_t) plan.numInputChannels + 1);

        for (int step = 0; step < (int) orderedNodes.size(); ++step)
        {
            createStepsForNode (*orderedNodes[(size_t) step], step);
            // The check counts readers from this same step on, so a buffer read by this node stays
            // held until the next step.
            markUnusedBuffersAsFree (step);
        }

        // totalLatency is set by the output node, or by a node without outputs, whichever comes
        // later in the order.
        plan.latencySamples = totalLatency;
        plan.numBuffers = (int) buffers.size();
    }

private:
    struct Buffer
    {
        // Several holders arise when nodes that leave their audio alone read a buffer in place;
        // empty means the buffer is free.
        std::vector<NodeAndChannel> holders; // the node outputs this buffer holds now
        bool pinned = false;                 // holds the graph's output until the end
    };

    struct Found
    {
        int index;
        bool shared; // the source's own buffer, read by a node that does not write to it
    };

    //==============================================================================
    // JUCE's node order: each node goes before the first node that has it among its parents.
    void createOrderedNodeList (const juce::ReferenceCountedArray<Node>& nodes)
    {
        // For each node placed so far, all of its ancestors, not just its direct sources.
        std::map<NodeID, std::set<NodeID>> nodeParents;

        for (auto* node : nodes)
        {
            // Example: nodes listed as B then A, with A feeding B. B is placed first with parents
            // {A}; A then stops at index 0, because A is among B's parents, and goes in front of
            // B.
            size_t insertionIndex = 0;

            for (; insertionIndex < orderedNodes.size(); ++insertionIndex)
            {
                auto& parents = nodeParents[orderedNodes[insertionIndex]->nodeID];

                if (parents.find (node->nodeID) != parents.end())
                    break;
            }

            orderedNodes.insert (orderedNodes.begin() + (std::ptrdiff_t) insertionIndex, node);
            addAllParentsOfNode (node->nodeID, nodeParents[node->nodeID], nodeParents);
        }
    }

    // Collects every ancestor of child. An insert that finds the node already present stops the
    // walk, so cycles end. A parent whose own set is already known is merged whole instead of
    // walked again.
    void addAllParentsOfNode (NodeID child, std::set<NodeID>& parents, const std::map<NodeID, std::set<NodeID>>& otherParents) const
    {
        const auto found = sourceNodesOf.find (child);

        if (found == sourceNodesOf.end())
            return;

        for (const auto parentNode : found->second)
        {
            // A node connected to itself is not its own parent.
            if (parentNode == child)
                continue;

            if (parents.insert (parentNode).second)
            {
                const auto parentParents = otherParents.find (parentNode);

                if (parentParents != otherParents.end())
                {
                    parents.insert (parentParents->second.begin(), parentParents->second.end());
                    continue;
                }

                addAllParentsOfNode (parentNode, parents, otherParents);
            }
        }
    }

    //==============================================================================
    const std::set<NodeAndChannel>& getSources (NodeAndChannel destination) const
    {
        // Static, so the returned reference stays valid when nothing feeds the destination.
        static const std::set<NodeAndChannel> none;
        const auto found = sourcesOf.find (destination);
        return found != sourcesOf.end() ? found->second : none;
    }

    bool hasConsumers (NodeAndChannel output) const
    {
        return std::any_of (connections.begin(), connections.end(), [output] (const Connection& c)
                            { return c.source == output; });
    }

    // The latency at a node's output since the block came in; a node not placed yet, as in a
    // feedback loop, counts as 0.
    int getNodeDelay (NodeID nodeID) const
    {
        const auto found = delays.find (nodeID);
        return found != delays.end() ? found->second : 0;
    }

    // The latest of the node's sources. Example: sources at 64 and 128 give 128, and the input
    // from the 64 one later gets a 64-sample delay.
    int getInputLatencyForNode (NodeID nodeID) const
    {
        int latency = 0;
        const auto found = sourceNodesOf.find (nodeID);

        if (found != sourceNodesOf.end())
            for (const auto source : found->second)
                latency = std::max (latency, getNodeDelay (source));

        return latency;
    }

    // Whether a node from the given step on reads the output (the step's own node not on the
    // ignored input channel).
    bool isOutputNeededLater (int step, int inputChannelToIgnore, NodeAndChannel output) const
    {
        // No connection reads reservedForSum, so a buffer held only by it is free once its step is
        // done.
        if (output == reservedForSum)
            return false;

        for (; step < (int) orderedNodes.size(); ++step)
        {
            const auto* node = orderedNodes[(size_t) step];
            const auto numInputs = numChannelsIn (*node);

            // A set lookup of the exact connection from output to this input channel.
            for (int i = 0; i < numInputs; ++i)
                if (i != inputChannelToIgnore && connections.count ({ output, { node->nodeID, i } }) != 0)
                    return true;

            // Only the first node checked, the reader itself, skips a channel; later nodes count
            // on all of theirs.
            inputChannelToIgnore = -1;
        }

        return false;
    }

    bool isBufferNeededLater (int index, int step, int inputChannelToIgnore, NodeAndChannel source) const
    {
        const auto& buffer = buffers[(size_t) index];

        // The graph's output must survive to the end of the block, whatever else is read.
        if (buffer.pinned)
            return true;

        for (const auto& holder : buffer.holders)
            if (isOutputNeededLater (step, holder == source ? inputChannelToIgnore : -1, holder))
                return true;

        return false;
    }

    static int numChannelsIn (const Node& node) { return node.getProcessor()->getTotalNumInputChannels(); }

    // -1 when no buffer holds the output, either because its node comes later (feedback) or
    // because its buffer was freed.
    int getBufferContaining (NodeAndChannel output) const
    {
        for (size_t i = 0; i < buffers.size(); ++i)
            for (const auto& holder : buffers[i].holders)
                if (holder == output)
                    return (int) i;

        return -1;
    }

    // A buffer of ours that nothing holds; the block's own channels are never handed out again.
    int getFreeBuffer()
    {
        // Starts past the silent channel and the block's channels; grows the list when every
        // buffer is taken.
        for (auto i = (size_t) plan.numInputChannels + 1; i < buffers.size(); ++i)
            if (buffers[i].holders.empty() && ! buffers[i].pinned)
                return (int) i;

        buffers.emplace_back();
        return (int) buffers.size() - 1;
    }

    void markUnusedBuffersAsFree (int step)
    {
        for (auto& buffer : buffers)
        {
            // A buffer stays held while any one of its holders is still read.
            if (buffer.pinned || buffer.holders.empty())
                continue;

            const auto needed = std::any_of (buffer.holders.begin(), buffer.holders.end(), [this, step] (const NodeAndChannel& h)
                                             { return isOutputNeededLater (step, -1, h); });

            if (! needed)
                buffer.holders.clear();
        }
    }

    //==============================================================================
    void addStep (StepType type, int a, int b = 0) { plan.steps.push_back ({ type, a, b }); }

    // Each delay step owns its own line, so its state runs on from one block to the next.
    // processPart writes each sample at writeIndex and reads the one at readIndex; with
    // delaySamples + 1 slots and writing starting delaySamples ahead of index 0, a read from 0
    // gives back the sample written delaySamples earlier.
    void addDelayStep (int index, int delaySamples)
    {
        DelayLine line;
        line.samples.assign ((size_t) delaySamples + 1, 0.0f);
        line.writeIndex = delaySamples;
        plan.delayLines.push_back (std::move (line));
        addStep (StepType::delay, index, (int) plan.delayLines.size() - 1);
    }

    // Picks the buffer a node reads for one input channel. shared means the node reads a source's
    // own buffer, which it may do only because it does not write audio.
    Found findBufferForInputChannel (const Node& node, int inputChannel, int step, int maxLatency, bool untouched)
    {
        const auto isOutput = node.nodeID == outputNode;
        const auto numOutputs = isOutput ? 0 : node.getProcessor()->getTotalNumOutputChannels();
        const auto& sources = getSources ({ node.nodeID, inputChannel });

        // Nothing connected: silence.
        if (sources.empty())
        {
            // Buffer 0 serves when the node is the graph's output, or when it leaves its audio
            // alone and this channel either has no output of its own or an output nobody reads.
            // Otherwise the node gets its own cleared buffer to write to.
            if (isOutput || (untouched && (inputChannel >= numOutputs || ! hasConsumers ({ node.nodeID, inputChannel }))))
                return { 0, true };

            const auto index = getFreeBuffer();
            buffers[(size_t) index].holders = { reservedForSum };
            addStep (StepType::clear, index);
            return { index, false };
        }

        // One source.
        if (sources.size() == 1)
        {
            // With a single source, that source sets maxLatency, so its delay can lag only when it
            // is not placed yet.
            const auto source = *sources.begin();
            auto index = getBufferContaining (source);
            const auto nodeDelay = getNodeDelay (source.nodeID);

            // The source has not run yet in this block, so the node reads silence.
            if (index < 0)
                index = 0; // a feedback loop: silence

            // A node that leaves its audio alone reads the source's buffer in place, and passes
            // that buffer on as its own output.
            if (untouched && nodeDelay >= maxLatency)
                return { index, true };

            const auto writes = ! isOutput && ! untouched;

            // A copy is needed when the node would write over buffer 0, or when the channel passes
            // on to an output, or feeds the graph's output, while a later node still reads the
            // source.
            if ((index == 0 && writes) || ((inputChannel < numOutputs || isOutput) && index != 0 && isBufferNeededLater (index, step, inputChannel, source)))
            {
                // Applies only to indexes up to numInputChannels that are not pinned.
                if (keepBlockChannels && writes && index <= plan.numInputChannels && ! buffers[(size_t) index].pinned)
                {
                    // The signal moves to a copy for its later readers; this node keeps the
                    // block's channel, and the output may come out in it.
                    const auto copy = getFreeBuffer();
                    // The copy carries the signal to its later readers, and this node writes in
                    // the block's own channel.
                    addStep (StepType::copy, index, copy);
                    buffers[(size_t) copy].holders = buffers[(size_t) index].holders;
                    buffers[(size_t) index].holders = { reservedForSum };

                    // The delay goes on the node's channel after the copy, so the later readers
                    // get the signal undelayed.
                    if (nodeDelay < maxLatency)
                        addDelayStep (index, maxLatency - nodeDelay);

                    return { index, false };
                }

                // Needed again later, so the node gets a copy.
                const auto copy = getFreeBuffer();
                // A fresh buffer of the node's own: cleared when the source is silence, else a
                // copy of the source.
                buffers[(size_t) copy].holders = { reservedForSum };

                if (index == 0)
                    addStep (StepType::clear, copy);
                else
                    addStep (StepType::copy, index, copy);

                index = copy;
            }

            // The delay goes on the buffer the node reads, after any copy, so the source's own
            // buffer keeps its timing for other readers.
            if (nodeDelay < maxLatency)
                addDelayStep (index, maxLatency - nodeDelay);

            return { index, false };
        }

        // Several sources summed, into one of theirs that nobody needs later where there is one.
        int reusableInputIndex = -1;
        int index = -1;

        {
            int i = 0;

            // Sources come in the set's order; the first one whose buffer is real and not read
            // later becomes the sum target and is delayed in place.
            for (const auto& source : sources)
            {
                const auto sourceIndex = getBufferContaining (source);

                if (sourceIndex > 0 && ! isBufferNeededLater (sourceIndex, step, inputChannel, source))
                {
                    reusableInputIndex = i;
                    index = sourceIndex;

                    const auto nodeDelay = getNodeDelay (source.nodeID);

                    if (nodeDelay < maxLatency)
                        addDelayStep (index, maxLatency - nodeDelay);

                    break;
                }

                ++i;
            }
        }

        // No source buffer can be written to: the sum starts in a fresh buffer from the first
        // source, or from silence if that source has no buffer, and index 0 marks that first
        // source as used.
        if (reusableInputIndex < 0)
        {
            index = getFreeBuffer();
            buffers[(size_t) index].holders = { reservedForSum };

            const auto sourceIndex = getBufferContaining (*sources.begin());

            if (sourceIndex < 0)
                addStep (StepType::clear, index);
            else
                addStep (StepType::copy, sourceIndex, index);

            reusableInputIndex = 0;
            const auto nodeDelay = getNodeDelay (sources.begin()->nodeID);

            if (nodeDelay < maxLatency)
                addDelayStep (index, maxLatency - nodeDelay);
        }

        int i = 0;

        for (const auto& source : sources)
        {
            // Skips the source already in the sum.
            if (i++ == reusableInputIndex)
                continue;

            auto sourceIndex = getBufferContaining (source);

            // A source with no buffer, as in a feedback loop, adds nothing.
            if (sourceIndex < 0)
                continue;

            const auto nodeDelay = getNodeDelay (source.nodeID);

            if (nodeDelay < maxLatency)
            {
                // A lagging source is delayed in place only when nobody reads its buffer later;
                // otherwise a delayed copy is made, so other readers keep the source's own timing.
                if (sourceIndex != 0 && ! isBufferNeededLater (sourceIndex, step, inputChannel, source))
                {
                    addDelayStep (sourceIndex, maxLatency - nodeDelay);
                }
                else
                {
                    const auto delayed = getFreeBuffer();
                    buffers[(size_t) delayed].holders = { reservedForSum };
                    addStep (StepType::copy, sourceIndex, delayed);
                    addDelayStep (delayed, maxLatency - nodeDelay);
                    sourceIndex = delayed;
                }
            }

            addStep (StepType::add, sourceIndex, index);
        }

        return { index, false };
    }

    void createStepsForNode (const Node& node, int step)
    {
        auto& processor = *node.getProcessor();
        const auto maxLatency = getInputLatencyForNode (node.nodeID);

        // Emits no steps: its channels are buffers 1 to numInputChannels, which hold the block
        // itself.
        if (node.nodeID == inputNode)
        {
            // Its signal is the block itself.
            for (int channel = 0; channel < plan.numInputChannels; ++channel)
                buffers[(size_t) channel + 1].holders = { { node.nodeID, channel } };

            delays[node.nodeID] = maxLatency;
            return;
        }

        // Buffers that feed the output are pinned, so no later node may take them.
        if (node.nodeID == outputNode)
        {
            // What reaches it stays in its buffer until the end, where the block takes it.
            for (int channel = 0; channel < numChannelsIn (node); ++channel)
            {
                auto index = findBufferForInputChannel (node, channel, step, maxLatency, false).index;

                // The end writes the block's channels in order, so reading another block channel
                // there could find it already overwritten. Example: with left and right swapped,
                // writing left first would lose the left signal that right still needs. A copy
                // keeps it.
                if (index > 0 && index <= plan.numInputChannels && index != channel + 1)
                {
                    // Another of the block's channels: it would be overwritten before it is read.
                    const auto copy = getFreeBuffer();
                    addStep (StepType::copy, index, copy);
                    index = copy;
                }

                if (index > 0)
                    buffers[(size_t) index].pinned = true;

                // Entry ch is the buffer that ends up in the block's channel ch; 0 means silence.
                plan.outputBuffers.push_back (index);
            }

            totalLatency = maxLatency;
            return;
        }

        // Nodes that are not a Processor are taken to read and write their audio.
        const auto* ours = dynamic_cast<const Processor*> (&processor);
        const auto use = ours != nullptr ? ours->getAudioUse() : Processor::AudioUse::readsAndWrites;
        const auto untouched = use != Processor::AudioUse::readsAndWrites;
        const auto numInputs = processor.getTotalNumInputChannels();
        const auto numOutputs = processor.getTotalNumOutputChannels();
        // The node's channels start here in channelBuffers; process steps look them up by this
        // offset.
        const auto firstChannel = (int) plan.channelBuffers.size();

        for (int inputChannel = 0; inputChannel < numInputs; ++inputChannel)
        {
            const auto found = findBufferForInputChannel (node, inputChannel, step, maxLatency, untouched);
            plan.channelBuffers.push_back (found.index);

            if (inputChannel >= numOutputs)
                continue;

            // Input channels beyond the outputs are only read, so they change no holders.
            auto& holders = buffers[(size_t) found.index].holders;

            // The node's output now owns the buffer. When shared, it is added next to the source's
            // output, since both leave the same samples.
            if (! found.shared)
                holders = { { node.nodeID, inputChannel } };
            else if (found.index != 0)
                holders.push_back ({ node.nodeID, inputChannel });
        }

        // Output channels beyond the inputs get fresh buffers.
        for (int outputChannel = numInputs; outputChannel < numOutputs; ++outputChannel)
        {
            const auto index = getFreeBuffer();
            buffers[(size_t) index].holders = { { node.nodeID, outputChannel } };
            plan.channelBuffers.push_back (index);
        }

        // Example: inputs aligned at 128 and a node latency of 64 give 192 at its output.
        delays[node.nodeID] = maxLatency + processor.getLatencySamples();

        // A node with no outputs ends a signal path, so its input latency counts as the graph's
        // latency.
        if (numOutputs == 0)
            totalLatency = maxLatency;

        // A node that does nothing with audio passes its input on as it is, without a call.
        if (use == Processor::AudioUse::none)
            return;

        // One view spans inputs and outputs: channel k is both input k and output k.
        const auto numChannels = numInputs == 0 && numOutputs == 0 ? 0 : std::max (numInputs, numOutputs);
        plan.nodeSteps.push_back ({ &processor, firstChannel, numChannels, processor.producesMidi() });
        addStep (StepType::process, (int) plan.nodeSteps.size() - 1);
    }

    Layout& plan;
    const NodeID inputNode, outputNode;
    const bool keepBlockChannels;
    std::map<NodeAndChannel, std::set<NodeAndChannel>> sourcesOf;
    std::map<NodeID, std::set<NodeID>> sourceNodesOf;
    std::set<Connection> connections;
    std::vector<Node*> orderedNodes;
    std::vector<Buffer> buffers;
    std::map<NodeID, int> delays;
    int totalLatency = 0;
};

//==============================================================================
int GraphRenderPlan::Layout::countCopies() const noexcept
{
    // The measure the constructor uses to choose between the two layouts.
    return (int) std::count_if (steps.begin(), steps.end(), [] (const Step& s)
                                { return s.type == StepType::copy; });
}

GraphRenderPlan::GraphRenderPlan (const juce::AudioProcessorGraph& graph, NodeID audioInputNode, NodeID audioOutputNode,
                                  int maximumBlockSizeToUse)
    : maximumBlockSize (std::max (0, maximumBlockSizeToUse))
{
    {
        // Where the block's signal has more than one reader, either its first reader or a later
        // one gets a copy; the choice that leaves the output in the block needs fewer copies.
        Layout other;
        // Both layouts are built with the same inputs; a tie keeps the one that copies the block's
        // channels first.
        const Builder first (layout, graph, audioInputNode, audioOutputNode, false);
        const Builder second (other, graph, audioInputNode, audioOutputNode, true);

        if (other.countCopies() < layout.countCopies())
            std::swap (layout, other);
    }

    // With no block size there is no scratch; process then only clears the block.
    if (maximumBlockSize == 0)
        return;

    // The silent channel, the stand-ins for channels a block lacks, then our own buffers.
    scratch.setSize (std::max (1, layout.numBuffers), maximumBlockSize);
    scratch.clear();
    pointers.resize ((size_t) scratch.getNumChannels());

    for (int i = 0; i < scratch.getNumChannels(); ++i)
        pointers[(size_t) i] = scratch.getWritePointer (i);

    // Sized to the widest node, so pointNodeBuffers never grows it on the audio thread.
    int mostChannels = 1;
    for (const auto& s : layout.nodeSteps)
        mostChannels = std::max (mostChannels, s.numChannels);

    nodeChannels.resize ((size_t) mostChannels);
    nodeBuffers.resize (layout.nodeSteps.size());
}

// Rebuilds each node's view over the current buffer pointers. nodeChannels is scratch reused for
// every node.
void GraphRenderPlan::pointNodeBuffers (int numSamples) noexcept
{
    for (size_t n = 0; n < layout.nodeSteps.size(); ++n)
    {
        const auto& s = layout.nodeSteps[n];

        for (int k = 0; k < s.numChannels; ++k)
            nodeChannels[(size_t) k] = pointers[(size_t) layout.channelBuffers[(size_t) (s.firstChannel + k)]];

        nodeBuffers[n].setDataToReferTo (nodeChannels.data(), s.numChannels, numSamples);
    }

    // Lets processPart skip this while the length and the block's pointers stay the same.
    nodeBuffersLength = numSamples;
}

void GraphRenderPlan::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& nodeMidi) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    // Without a block size there is no scratch to run on, so the block goes out silent.
    if (maximumBlockSize == 0)
    {
        buffer.clear();
        return;
    }

    if (numSamples <= maximumBlockSize)
    {
        processPart (buffer, 0, numSamples, nodeMidi);
        return;
    }

    // Longer than prepared: in parts, as JUCE's graph does.
    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processPart (buffer, start, std::min (maximumBlockSize, numSamples - start), nodeMidi);
}

void GraphRenderPlan::processPart (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                   juce::MidiBuffer& nodeMidi) noexcept
{
    using FVO = juce::FloatVectorOperations;
    const auto numBlockChannels = buffer.getNumChannels();
    auto* const* block = buffer.getArrayOfWritePointers();
    // The views must be rebuilt when the length changes or the block's channels move, as they do
    // from part to part.
    auto moved = numSamples != nodeBuffersLength;

    for (int ch = 0; ch < layout.numInputChannels; ++ch)
    {
        auto* channel = ch < numBlockChannels ? block[ch] + startSample : scratch.getWritePointer (ch + 1);

        if (ch >= numBlockChannels)
            FVO::clear (channel, numSamples);

        moved = moved || pointers[(size_t) ch + 1] != channel;
        pointers[(size_t) ch + 1] = channel;
    }

    if (moved)
        pointNodeBuffers (numSamples);

    if (! nodeMidi.isEmpty())
        nodeMidi.clear();

    for (const auto& step : layout.steps)
    {
        switch (step.type)
        {
            case StepType::clear:
                // Step fields: clear a; copy a into b; add a onto b; delay a through line b;
                // process node step a.
                FVO::clear (pointers[(size_t) step.a], numSamples);
                break;

            case StepType::copy:
                FVO::copy (pointers[(size_t) step.b], pointers[(size_t) step.a], numSamples);
                break;

            case StepType::add:
                FVO::add (pointers[(size_t) step.b], pointers[(size_t) step.a], numSamples);
                break;

            case StepType::delay:
            {
                auto& line = layout.delayLines[(size_t) step.b];
                auto* data = pointers[(size_t) step.a];
                const auto size = (int) line.samples.size();

                // In place: each sample goes into the line and the one delaySamples older comes
                // out.
                for (int i = numSamples; --i >= 0;)
                {
                    line.samples[(size_t) line.writeIndex] = *data;
                    *data++ = line.samples[(size_t) line.readIndex];

                    if (++line.readIndex >= size)
                        line.readIndex = 0;
                    if (++line.writeIndex >= size)
                        line.writeIndex = 0;
                }

                break;
            }

            case StepType::process:
            {
                const auto& s = layout.nodeSteps[(size_t) step.a];
                auto& audio = nodeBuffers[(size_t) step.a];

                // A node that cleared its buffer last time starts this one with the flag down.
                audio.setNotClear();

                // A suspended node yields silence on all its channels instead of running.
                if (s.processor->isSuspended())
                    audio.clear();
                else
                    s.processor->processBlock (audio, nodeMidi);

                // What a node sends out is for no one here.
                if (s.producesMidi)
                    nodeMidi.clear();

                break;
            }
        }
    }

    // The output into the block, where it is not there already; channels beyond it are silent.
    const auto numOutputChannels = (int) layout.outputBuffers.size();

    // Every block channel is written, including those beyond the graph's outputs, which are
    // cleared.
    for (int ch = 0; ch < numBlockChannels; ++ch)
    {
        auto* out = block[ch] + startSample;
        const auto index = ch < numOutputChannels ? layout.outputBuffers[(size_t) ch] : 0;

        // The output already sits in this block channel in place, so no copy is needed.
        if (index == ch + 1 && ch < layout.numInputChannels)
            continue;

        if (index == 0)
            FVO::clear (out, numSamples);
        else
            FVO::copy (out, pointers[(size_t) index], numSamples);
    }
}
} // namespace tqfx
