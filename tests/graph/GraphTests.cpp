/*
 * Tests tqfx::Graph's mute and bypass switches, which crossfade between the dry input and the
 * processed signal over 10 ms of samples. Once bypass has fully faded the inner nodes stop
 * running, and on unbypass the next block resets them. InvertingGraph routes the input through a
 * ProbeNode that scales both channels by -1, so with a constant input of 1 the output is dry minus
 * wet gain, which expectedRamp predicts. Other tests cover connections, block lengths, non-finite
 * input, latency, thread use, and forwarding of play position, the offline flag and suspension
 * down nested graphs.
 */
#include "TestHelpers.h"
#include "TestNodes.h"

#include <tqfx/Graph.h>

#include <gtest/gtest.h>

#include <thread>

using qelo::test::ProbeNode;

namespace
{
// A graph whose processed signal is the input inverted: with a constant input of 1 the output is
// d - w for dry gain d and wet gain w, which shows the crossfade's shape sample by sample.
struct InvertingGraph
{
    InvertingGraph (double rate, int blockSize)
    {
        // Input → probe → output, so a fresh, active graph turns a constant 1 into -1 on both
        // channels.
        probe = new ProbeNode (-1.0f, -1.0f);
        graph.addProcessor (probe);
        graph.connect (graph.audioInputNode->nodeID, probe->nodeID);
        graph.connect (probe->nodeID, graph.audioOutputNode->nodeID);
        graph.prepareToPlay (rate, blockSize);
    }

    // Runs the given number of samples of constant 1 through the graph in blocks; returns channel 0.
    std::vector<float> run (int numSamples, int blockSize)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, n);
            graph.processBlock (block, midi);
            for (int i = 0; i < n; ++i)
            {
                EXPECT_EQ (block.getSample (0, i), block.getSample (1, i));
                out.push_back (block.getSample (0, i));
            }
        }
        return out;
    }

    // Assigns through AudioParameterBool's operator=, which notifies the host and listeners, as a
    // host-driven change would.
    static void set (juce::AudioParameterBool& p, bool on) { p = on; }

    tqfx::Graph graph;
    ProbeNode* probe;
};

// steps is the ramp length expected at rate: 10 ms, that is 441 at 44.1 kHz and 480 at 48 kHz.
struct RampCase
{
    double rate;
    int blockSize;
    int steps;
};

// Lets googletest print a case as its rate and block size in failure messages.
void PrintTo (const RampCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, blocks of " << c.blockSize;
}

class GraphRamp : public testing::TestWithParam<RampCase>
{
};

// Expected output while the gains ramp linearly from (dry0, wet0) to (dry1, wet1) over `steps`
// samples, then hold: sample k (from 0) uses step k + 1.
std::vector<float> expectedRamp (int numSamples, int steps, float dry0, float wet0, float dry1, float wet1)
{
    std::vector<float> out;
    for (int k = 0; k < numSamples; ++k)
    {
        // Clamped at 1 so samples after the ramp hold the target. For example, with steps 441 and
        // k 0, t = 1/441, and a bypass fade (0,1)→(1,0) gives 2t - 1 ≈ -0.99546.
        const double t = std::min (1.0, (k + 1) / (double) steps);
        const double d = dry0 + (dry1 - dry0) * t;
        const double w = wet0 + (wet1 - wet0) * t;
        out.push_back ((float) (d - w));
    }
    return out;
}

// A size mismatch aborts before any indexing; otherwise it stops at the first sample out of
// tolerance and reports its index.
void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}
} // namespace

TEST_P (GraphRamp, BypassMovesFromProcessedToInputLinearly)
{
    const auto c = GetParam();
    InvertingGraph g (c.rate, c.blockSize);

    // Before any switch the output is exactly -1, the processed signal alone.
    expectNear (g.run (c.blockSize, c.blockSize), std::vector<float> ((size_t) c.blockSize, -1.0f), 0.0f);

    InvertingGraph::set (*g.graph.bypass, true);
    const int total = c.steps + 3 * c.blockSize;
    const int blocksBefore = g.probe->blocks;
    // The tolerance covers float rounding in the ramp's steps.
    expectNear (g.run (total, c.blockSize), expectedRamp (total, c.steps, 0, 1, 1, 0), 2.0e-5f);

    // Once the ramp is over the inner graph no longer runs.
    const int blocksDuringRamp = g.probe->blocks - blocksBefore;
    // The probe runs once for each block that overlaps the ramp, which is ceil(steps / blockSize):
    // 2 for 441 in blocks of 256, 5 for 480 in blocks of 97, and 441 for single samples.
    EXPECT_EQ (blocksDuringRamp, (c.steps + c.blockSize - 1) / c.blockSize);
    g.run (c.blockSize, c.blockSize);
    // A block after the fade leaves the probe's block count unchanged.
    EXPECT_EQ (g.probe->blocks - blocksBefore, blocksDuringRamp);
}

TEST_P (GraphRamp, UnbypassResetsNodesAndFadesTheProcessedSignalIn)
{
    const auto c = GetParam();
    InvertingGraph g (c.rate, c.blockSize);
    InvertingGraph::set (*g.graph.bypass, true);
    // Long enough for the bypass fade to finish before unbypassing.
    g.run (c.steps + c.blockSize, c.blockSize);

    const int resetsBefore = g.probe->resets;
    InvertingGraph::set (*g.graph.bypass, false);
    // The switch may change on any thread: the nodes are reset by the next block, not by it.
    EXPECT_EQ (g.probe->resets, resetsBefore);

    const int total = c.steps + 2 * c.blockSize;
    expectNear (g.run (total, c.blockSize), expectedRamp (total, c.steps, 1, 0, 0, 1), 2.0e-5f);
    // Exactly one reset, done by the first block after the switch.
    EXPECT_EQ (g.probe->resets, resetsBefore + 1);
}

TEST_P (GraphRamp, MuteWhileBypassedFadesTheInputOutAndStaysSilent)
{
    const auto c = GetParam();
    InvertingGraph g (c.rate, c.blockSize);
    InvertingGraph::set (*g.graph.bypass, true);
    g.run (c.steps + c.blockSize, c.blockSize);

    InvertingGraph::set (*g.graph.mute, true);
    const int total = c.steps + 2 * c.blockSize;
    const auto out = g.run (total, c.blockSize);
    expectNear (out, expectedRamp (total, c.steps, 1, 0, 0, 0), 2.0e-5f);
    // The last ramp step, sample steps - 1, and every sample after it are exact zeros, not just
    // near zero.
    for (int i = c.steps - 1; i < total; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
}

std::string rampCaseName (const testing::TestParamInfo<RampCase>& info)
{
    // Gives names such as 44100Hz_256samples; the rate is truncated to an integer.
    return std::to_string ((int) info.param.rate) + "Hz_" + std::to_string (info.param.blockSize) + "samples";
}

// Block sizes of 1, 97 (which does not divide the ramp) and 1024 (longer than the ramp) alongside
// 256.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, GraphRamp,
                          testing::Values (RampCase { 44100.0, 256, 441 },
                                           RampCase { 48000.0, 256, 480 },
                                           RampCase { 44100.0, 1, 441 },
                                           RampCase { 48000.0, 97, 480 },
                                           RampCase { 44100.0, 1024, 441 }),
                          rampCaseName);

// The 441-step ramp covers samples 0 to 440, and 440 = 256 + 184, so the fade ends inside the
// second block.
TEST (Graph, RampOf441StepsIn256SampleBlocksEndsAtSample184OfTheSecondBlock)
{
    InvertingGraph g (44100.0, 256);

    // Fading to muted: from sample 185 of the second block on, the block is cleared exactly.
    InvertingGraph::set (*g.graph.mute, true);
    auto out = g.run (512, 256);
    // Sample 183 of the second block is one step short of the target, so it is still non-zero.
    EXPECT_GT (std::abs (out[256 + 183]), 0.0f);
    EXPECT_EQ (out[256 + 184], 0.0f); // last step reaches the target
    for (int i = 256 + 185; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);

    // Fading to active: from sample 185 of the second block on, the processed copy is taken.
    InvertingGraph h (44100.0, 256);
    InvertingGraph::set (*h.graph.bypass, true);
    // 1024 samples outlast the 441-step bypass fade, so h starts fully bypassed.
    h.run (1024, 256);
    InvertingGraph::set (*h.graph.bypass, false);
    out = h.run (512, 256);
    // One step before the end the output still holds some dry signal.
    EXPECT_GT (out[256 + 183], -1.0f);
    for (int i = 256 + 184; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], -1.0f);
}

TEST (Graph, SwitchCombinations)
{
    struct Case
    {
        bool mute, bypass;
        float expected;
    };
    // Gains per state: active (0,1) gives -1, bypassed (1,0) gives 1, and muted (0,0) gives 0
    // whether bypassed or not.
    const Case cases[] = {
        { false, false, -1.0f },
        { false, true, 1.0f },
        { true, false, 0.0f },
        { true, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        InvertingGraph g (48000.0, 128);
        InvertingGraph::set (*g.graph.mute, c.mute);
        InvertingGraph::set (*g.graph.bypass, c.bypass);
        g.graph.reset(); // jumps to the state's gains
        const auto out = g.run (128, 128);
        for (float x : out)
            ASSERT_EQ (x, c.expected) << c.mute << c.bypass;
    }
}

TEST (Graph, ABlockBetweenASwitchAndItsFadeKeepsTheCurrentState)
{
    // The host stores the switch, then its listeners run; a block may come in between.
    InvertingGraph g (48000.0, 64);
    // Goes through the base class's setValue, which stores the value without calling the
    // parameter's listeners, so the graph has not yet seen the switch.
    static_cast<juce::AudioProcessorParameter*> (g.graph.bypass)->setValue (1.0f);
    for (float x : g.run (64, 64))
        ASSERT_EQ (x, -1.0f);

    // Only the listener call starts the fade: a full 480-step bypass ramp from the active state.
    g.graph.bypass->sendValueChangedMessageToListeners (1.0f);
    expectNear (g.run (480, 64), expectedRamp (480, 480, 0, 1, 1, 0), 2.0e-5f);
}

TEST (Graph, SwitchBeforePrepareTakesEffectAtOnce)
{
    tqfx::Graph graph;
    *graph.bypass = true;
    // The switch was set before prepareToPlay, so the first block is already bypassed with no
    // fade, and the input passes through exactly.
    graph.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    graph.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

TEST (Graph, UnconnectedGraphIsSilentAndChildrenExcludeIoNodes)
{
    tqfx::Graph graph;
    auto* probe = new ProbeNode();
    graph.addProcessor (probe);
    // addProcessor gives the node an ID other than the default one.
    EXPECT_NE (probe->nodeID, juce::AudioProcessorGraph::NodeID());
    graph.prepareToPlay (44100.0, 64);

    const auto children = graph.getChildProcessors();
    ASSERT_EQ (children.size(), 1);
    EXPECT_EQ (children[0], probe);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.7f, 64);
    graph.processBlock (buffer, midi);
    // With no connection from input to output, none of the 0.7 input reaches the output.
    EXPECT_EQ (qelo::test::peak (buffer), 0.0f);
}

TEST (Graph, ConnectIsIdempotentAndChainsInOrder)
{
    tqfx::Graph graph;
    auto* a = new ProbeNode (2.0f, 3.0f);
    auto* b = new ProbeNode (0.5f, 0.5f);
    graph.addProcessor (a);
    graph.addProcessor (b);
    graph.connect (graph.audioInputNode->nodeID, a->nodeID);
    graph.connect (a->nodeID, b->nodeID);
    // The repeated connect leaves a single path: 1 = 2 × 0.5 and 1.5 = 3 × 0.5 show a then b
    // applied once each.
    graph.connect (a->nodeID, b->nodeID);
    graph.connect (b->nodeID, graph.audioOutputNode->nodeID);
    graph.prepareToPlay (44100.0, 32);

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 32);
    graph.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 31), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 31), 1.5f);
}

TEST (Graph, BlocksOfZeroOneAndMoreThanPreparedSamples)
{
    // Zero samples, one sample, an odd count, and 4096, which is longer than the prepared 256.
    for (int n : { 0, 1, 333, 4096 })
    {
        InvertingGraph g (48000.0, 256);
        InvertingGraph::set (*g.graph.bypass, true); // ramp running through the long block
        // The block size is n itself (at least 1), so each case is a single block; for n = 0 the
        // loop never runs and both vectors are empty.
        const auto out = g.run (n, std::max (1, n));
        const auto expected = expectedRamp (n, 480, 0, 1, 1, 0);
        expectNear (out, expected, 2.0e-5f);
    }
}

TEST (Graph, NonFiniteInputPassesWithoutPoisoningLaterBlocks)
{
    InvertingGraph g (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // A NaN, an infinity, and a finite value near the float maximum.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e38f })
    {
        buffer.clear();
        buffer.setSample (0, 10, bad);
        buffer.setSample (1, 20, -bad);
        // Flips bypass every round, so each bad block arrives just as a fade starts.
        InvertingGraph::set (*g.graph.bypass, ! g.graph.bypass->get()); // with a ramp running too
        g.graph.processBlock (buffer, midi);

        for (int i = 0; i < 20; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 64);
            g.graph.processBlock (buffer, midi);
        }
        EXPECT_TRUE (qelo::test::allFiniteAndNormal (buffer));
        // Twenty blocks of 64 samples outlast the 480-sample fade, so the output settles back at
        // ±0.25, with the sign set by the bypass state.
        EXPECT_NEAR (std::abs (buffer.getSample (0, 63)), 0.25f, 1.0e-6f);
    }
}

TEST (Graph, LatencyOfANodeReachesTheGraph)
{
    tqfx::Graph graph;
    auto* node = new qelo::test::LatencyNode();
    graph.addProcessor (node);
    graph.connect (graph.audioInputNode->nodeID, node->nodeID);
    graph.connect (node->nodeID, graph.audioOutputNode->nodeID);
    graph.prepareToPlay (48000.0, 128);

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            latencyNotices += d.latencyChanged ? 1 : 0;
        }
        int latencyNotices = 0;
    } listener;
    graph.addListener (&listener);

    node->setLatencySamples (256);
    // The node's latency change reaches the graph at once, with exactly one latency notice to its
    // listeners.
    EXPECT_EQ (graph.getLatencySamples(), 256);
    EXPECT_EQ (listener.latencyNotices, 1);
    // The throw-away node used for the rebuild is gone again.
    EXPECT_EQ (graph.getChildProcessors().size(), 1);
    graph.removeListener (&listener);
}

TEST (Graph, PreparedOffTheMessageThreadProcessesFromTheFirstBlock)
{
    // A host prepares and processes on its own threads while the message thread runs.
    for (auto [rate, blockSize] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 64 } })
    {
        // Constructed at 48 kHz, then prepared again on the host thread at other rates and block
        // sizes.
        InvertingGraph g (48000.0, 128);
        std::atomic<bool> finished { false };
        float first = 0.0f;

        std::thread host ([&]
                          {
                              g.graph.prepareToPlay (rate, blockSize);
                              g.graph.reset(); // no fade-in: the first block shows the processed signal
                              first = g.run (blockSize, blockSize).front();
                              finished = true; });

        // The test thread waits in pumpUntil while the host thread prepares, resets and processes.
        EXPECT_TRUE (qelo::test::pumpUntil ([&]
                                            { return finished.load(); }));
        host.join();
        // -1 shows that the probe already ran in the first block at the new rate.
        EXPECT_EQ (first, -1.0f) << rate;
    }
}

TEST (Graph, PlayPositionReachesNodesAtEveryDepthWithoutAllocating)
{
    // The host's position comes on the audio thread before every block.
    struct PositionNode : ProbeNode
    {
        void setPositionInfo (const juce::AudioPlayHead::PositionInfo& info) override
        {
            ++positions;
            lastTime = info.getTimeInSamples().orFallback (-1);
        }

        int positions = 0;
        juce::int64 lastTime = -1;
    };

    tqfx::Graph graph;
    // A nested graph, so forwarding must reach a node two levels down.
    auto* inner = new tqfx::Graph();
    auto* outerNode = new PositionNode();
    auto* innerNode = new PositionNode();
    graph.addProcessor (outerNode);
    graph.addProcessor (inner);
    inner->addProcessor (innerNode);
    graph.prepareToPlay (48000.0, 64);

    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSamples (12345);

    qelo::test::AllocationCounter allocations;
    // Four calls, none allocating, each reaching both the outer node and the node inside the inner
    // graph.
    for (int i = 0; i < 4; ++i)
        graph.setPositionInfo (info);
    EXPECT_EQ (allocations.count(), 0);

    EXPECT_EQ (outerNode->positions, 4);
    EXPECT_EQ (innerNode->positions, 4);
    EXPECT_EQ (innerNode->lastTime, 12345);
}

TEST (Graph, NonRealtimeFlagReachesNodesAtEveryDepthOnlyWhenItChanges)
{
    // Hosts set the flag before every block; each node is told once per change.
    struct FlagNode : ProbeNode
    {
        void setNonRealtime (bool isNonRealtime) noexcept override
        {
            ++calls;
            ProbeNode::setNonRealtime (isNonRealtime);
        }

        int calls = 0;
    };

    tqfx::Graph graph;
    auto* inner = new tqfx::Graph();
    auto* outerNode = new FlagNode();
    auto* innerNode = new FlagNode();
    graph.addProcessor (outerNode);
    graph.addProcessor (inner);
    inner->addProcessor (innerNode);
    const int outerBefore = outerNode->calls;
    const int innerBefore = innerNode->calls;

    // Only two changes occur here, false→true and true→false; the repeats and the first false send
    // nothing.
    for (bool flag : { false, false, true, true, true, false, false })
        graph.setNonRealtime (flag);

    EXPECT_EQ (outerNode->calls - outerBefore, 2);
    EXPECT_EQ (innerNode->calls - innerBefore, 2);
    EXPECT_FALSE (innerNode->isNonRealtime());

    // A node added while the graph renders offline renders offline too.
    graph.setNonRealtime (true);
    auto* late = new FlagNode();
    inner->addProcessor (late);
    // The inner graph gives a newly added node the current offline flag.
    EXPECT_TRUE (late->isNonRealtime());
}

TEST (Graph, NodesFollowTheBlockAndASuspendedNodeResumesWhole)
{
    // The host's buffer may move and change length from block to block, and a suspended node's
    // silence must not leave its buffer marked clear (a gain would then skip its next block).
    tqfx::Graph graph;
    auto* probe = new ProbeNode (2.0f, 3.0f);
    graph.addProcessor (probe);
    graph.connect (graph.audioInputNode->nodeID, probe->nodeID);
    graph.connect (probe->nodeID, graph.audioOutputNode->nodeID);
    graph.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> first (2, 64), second (2, 48);
    juce::MidiBuffer midi;

    struct Case
    {
        juce::AudioBuffer<float>* buffer;
        int numSamples;
        bool suspended;
        float left, right;
    };

    // Switches buffer (new channel pointers) and length (64, 48, 17) and suspends and resumes the
    // probe. Suspended blocks are silent, and resumed ones are scaled by 2 and 3 over the whole
    // block.
    const Case cases[] = { { &first, 64, false, 2.0f, 3.0f }, { &first, 64, true, 0.0f, 0.0f }, { &second, 48, false, 2.0f, 3.0f }, { &second, 17, false, 2.0f, 3.0f }, { &first, 64, true, 0.0f, 0.0f }, { &first, 64, false, 2.0f, 3.0f } };

    for (const auto& c : cases)
    {
        probe->suspendProcessing (c.suspended);
        juce::AudioBuffer<float> block (c.buffer->getArrayOfWritePointers(), 2, c.numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, c.numSamples);

        graph.processBlock (block, midi);

        for (int i = 0; i < c.numSamples; ++i)
        {
            ASSERT_EQ (block.getSample (0, i), c.left) << c.numSamples << " samples, sample " << i;
            ASSERT_EQ (block.getSample (1, i), c.right) << c.numSamples << " samples, sample " << i;
        }
    }
}

TEST (PhaseInverter, InvertsEveryChannel)
{
    tqfx::PhaseInverter inverter;
    juce::AudioBuffer<float> buffer (3, 5);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 5; ++i)
            buffer.setSample (ch, i, (float) (ch * 10 + i));
    inverter.processBlock (buffer, midi);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), -(float) (ch * 10 + i));
}
