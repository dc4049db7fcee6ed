#include "TestHelpers.h"
#include "TestProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using qelo::test::TestProduct;

namespace
{
class ProcessorBase : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.initialise();
        prepare (48000.0, blockSize);
    }

    void prepare (double rate, int size)
    {
        processor.setPlayConfigDetails (2, 2, rate, size);
        processor.prepareToPlay (rate, size);

        // Skips the fade-in from the prepare: a host reset, which the graph's gains take with the
        // next block, here an empty one.
        processor.reset();
        juce::AudioBuffer<float> empty (2, 0);
        processor.processBlock (empty, midi);
    }

    juce::AudioBuffer<float> constantBlock (int channels, int n, float value)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
        return b;
    }

    void tickWatchdog (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            processor.timerCallback();
    }

    static constexpr int blockSize = 256;
    TestProduct processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ProcessorBase, InitialiseCreatesStateAndGlobalEnableFirst)
{
    ASSERT_NE (processor.parameters, nullptr);
    EXPECT_EQ (processor.parameters->state.getType().toString(), "Qelo");
    ASSERT_EQ (processor.getParameters().size(), 2);
    EXPECT_EQ (processor.getParameters()[0], processor.globalEnable);
    EXPECT_EQ (processor.globalEnable->getName (100), "Global Enable");
    EXPECT_TRUE (processor.globalEnable->get());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 25);
}

TEST_F (ProcessorBase, StereoBlockRunsTheGraph)
{
    auto buffer = constantBlock (2, blockSize, 0.1f);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.2f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 10), 0.3f);
}

TEST_F (ProcessorBase, HostParameterDrivesTheGainNodeWithARamp)
{
    processor.parameters->getParameter ("level")->setValueNotifyingHost (0.25f); // 0.5 linear
    auto buffer = constantBlock (2, 512, 1.0f);
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 0), 2.0f * (1.0f - 0.5f / 480.0f), 1.0e-5f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 511), 1.0f);
}

TEST_F (ProcessorBase, MonoBlockFeedsBothGraphChannelsAndReturnsTheLeft)
{
    auto buffer = constantBlock (1, blockSize, 0.1f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.probe->lastNumChannels, 2);
    EXPECT_FLOAT_EQ (processor.probe->firstLeft, 0.1f);
    EXPECT_FLOAT_EQ (processor.probe->firstRight, 0.1f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, blockSize - 1), 0.2f);
}

TEST_F (ProcessorBase, MonoInputBusCopiesChannel0IntoChannel1)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, blockSize);
    processor.reset();

    auto buffer = constantBlock (2, blockSize, 0.0f);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.1f, blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.9f, blockSize);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.probe->firstRight, 0.1f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 0), 0.3f);
}

TEST_F (ProcessorBase, ChannelsFrom2UpAreClearedInBothPaths)
{
    for (bool bypassed : { false, true })
    {
        auto buffer = constantBlock (4, blockSize, 0.1f);
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        for (int ch = 2; ch < 4; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, blockSize), 0.0f) << bypassed << ch;
        EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.0f);
    }
}

TEST_F (ProcessorBase, WatchdogResetsTheGraphAfter4TicksAndClearsASilentBlock)
{
    auto buffer = constantBlock (2, blockSize, 0.1f);
    processor.processBlock (buffer, midi);
    int resets = processor.probe->resets;

    // Three ticks: no reset.
    tickWatchdog (3);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.probe->resets, resets);

    // Four ticks and a loud input: reset, then processed normally.
    tickWatchdog (4);
    buffer = constantBlock (2, blockSize, 0.1f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.probe->resets, resets + 1);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.2f);

    // Four ticks and an input below 1e-5 on channel 0: the block comes out cleared.
    tickWatchdog (4);
    buffer = constantBlock (2, blockSize, 0.5e-5f);
    buffer.setSample (1, 7, 0.5f); // channel 1 is not measured
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.probe->resets, resets + 2);
    EXPECT_TRUE (buffer.hasBeenCleared());
    EXPECT_EQ (qelo::test::peak (buffer), 0.0f);

    // The same silent block without a watchdog reset is processed.
    buffer = constantBlock (2, blockSize, 0.5e-5f);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0e-5f);
}

namespace
{
/** Starts call on another thread and waits for it to return, for 10 s at most (the thread is
    joined later by the caller); true when it returned: it did not wait for this thread. */
bool returnsMeanwhile (std::thread& thread, const std::function<void()>& call)
{
    auto returned = std::make_shared<std::atomic<bool>> (false);
    thread = std::thread ([returned, call]
                          { call(); *returned = true; });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! *returned && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    return *returned;
}
} // namespace

TEST_F (ProcessorBase, HostCallsOnOtherThreadsNeverHoldUpABlock)
{
    // A reset while a block runs returns at once, and the next block does it.
    auto buffer = constantBlock (2, blockSize, 0.1f);
    const int resets = processor.probe->resets;
    std::thread host;
    bool resetReturned = false;
    processor.probe->duringBlock = [&]
    { resetReturned = returnsMeanwhile (host, [&]
                                        { processor.reset(); }); };
    processor.processBlock (buffer, midi);
    processor.probe->duringBlock = nullptr;
    host.join();
    EXPECT_TRUE (resetReturned);
    EXPECT_EQ (processor.probe->resets, resets);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.probe->resets, resets + 1);

    // A block while the host prepares on another thread returns at once, silent, leaving the graph alone.
    const int blocks = processor.probe->blocks;
    auto duringPrepare = constantBlock (2, blockSize, 0.1f);
    std::thread audio;
    bool blockReturned = false;
    processor.probe->duringPrepare = [&]
    { blockReturned = returnsMeanwhile (audio, [&]
                                        { processor.processBlock (duringPrepare, midi); }); };
    processor.prepareToPlay (48000.0, 2 * blockSize);
    processor.probe->duringPrepare = nullptr;
    audio.join();
    EXPECT_TRUE (blockReturned);
    EXPECT_EQ (qelo::test::peak (duringPrepare), 0.0f);
    EXPECT_EQ (processor.probe->blocks, blocks);
}

TEST_F (ProcessorBase, ABlockThatMeetsAHostResetIsNotSilenced)
{
    // A host thread resets; should the graph's reset run there, a block starts on the audio
    // thread in the middle of it. Else the block comes after the reset call, as its next block.
    // Either way the block is the one that meets the reset: processed (or passed through) and
    // after a graph reset, never silent.
    static thread_local bool onHostThread = false;

    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        auto buffer = constantBlock (2, blockSize, 0.1f);
        const auto runBlock = [&]
        {
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        };

        const int resets = processor.probe->resets;
        int resetsWhenProcessed = -1;
        processor.probe->duringBlock = [&]
        { resetsWhenProcessed = processor.probe->resets; };

        bool blockRan = false;
        processor.probe->duringReset = [&]
        {
            if (! onHostThread || blockRan)
                return;
            std::thread audio (runBlock);
            audio.join();
            blockRan = true;
        };

        std::thread host ([&]
                          {
                              onHostThread = true;
                              processor.reset(); });
        host.join();
        processor.probe->duringReset = nullptr;
        if (! blockRan)
            runBlock();
        processor.probe->duringBlock = nullptr;

        EXPECT_FALSE (buffer.hasBeenCleared());
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), bypassed ? 0.1f : 0.2f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, blockSize - 1), bypassed ? 0.1f : 0.3f);
        EXPECT_GE (processor.probe->resets, resets + 1);
        if (! bypassed)
        {
            EXPECT_EQ (resetsWhenProcessed, resets + 1); // the graph ran after the reset
        }
    }
}

TEST_F (ProcessorBase, AHostResetWithNoBlockRunningResetsTheGraphAtOnce)
{
    // A host may reset and then stop processing (JUCE's VST3 wrapper resets when processing
    // stops): the graph must not wait for a block that may never come.
    auto buffer = constantBlock (2, blockSize, 0.1f);
    processor.processBlock (buffer, midi);
    const int resets = processor.probe->resets;

    processor.reset();
    EXPECT_EQ (processor.probe->resets, resets + 1);

    auto next = constantBlock (2, blockSize, 0.1f);
    processor.processBlock (next, midi);
    EXPECT_EQ (processor.probe->resets, resets + 1); // once
    EXPECT_FLOAT_EQ (next.getSample (0, 0), 0.2f);
}

TEST_F (ProcessorBase, NonRealtimeModeNeverTriggersTheWatchdog)
{
    // Ticks in non-realtime mode, and ticks counted in realtime mode before the host switched
    // (an instance left idle, then rendered offline before the next tick).
    for (const bool ticksBeforeTheSwitch : { false, true })
    {
        SCOPED_TRACE (ticksBeforeTheSwitch ? "ticks before the switch" : "ticks after the switch");
        const int resets = processor.probe->resets;
        if (ticksBeforeTheSwitch)
            tickWatchdog (10);
        processor.setNonRealtime (true);
        if (! ticksBeforeTheSwitch)
            tickWatchdog (10);

        auto buffer = constantBlock (2, blockSize, 0.0f);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.probe->resets, resets);

        // Back in realtime mode the count starts from that block.
        processor.setNonRealtime (false);
        tickWatchdog (3);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.probe->resets, resets);
    }
}

TEST_F (ProcessorBase, BypassedPathSafetyMute)
{
    struct Case
    {
        const char* what;
        float left, right;
        bool passes;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "right peaks above 10", 1.0f, 12.0f, false },
        { "ratio 0.2", 0.1f, 0.5f, false },
        { "ratio 0.4", 0.2f, 0.5f, true },
        { "right silent", 3.0f, 0.0f, true },
        { "right infinite", 0.5f, inf, false },
        { "right NaN", 0.5f, std::numeric_limits<float>::quiet_NaN(), false },
        { "right exactly 10", 10.0f, 10.0f, true },
    };

    for (const auto& c : cases)
    {
        auto buffer = constantBlock (2, 64, 0.0f);
        buffer.setSample (0, 5, c.left);
        buffer.setSample (1, 9, c.right);
        const int resets = processor.probe->resets;
        processor.processBlockBypassed (buffer, midi);

        EXPECT_EQ (processor.probe->resets, resets + 1) << c.what; // the graph is reset in every bypassed block
        if (c.passes)
        {
            EXPECT_EQ (buffer.getSample (0, 5), c.left) << c.what;
            EXPECT_EQ (buffer.getSample (1, 9), c.right) << c.what;
        }
        else
        {
            EXPECT_TRUE (buffer.hasBeenCleared()) << c.what;
            EXPECT_EQ (buffer.getSample (0, 5), 0.0f) << c.what;
        }
    }
}

TEST_F (ProcessorBase, BypassedMonoCases)
{
    // One channel: passes unchanged, no level test, the graph is still reset.
    auto mono = constantBlock (1, 64, 50.0f);
    int resets = processor.probe->resets;
    processor.processBlockBypassed (mono, midi);
    EXPECT_EQ (mono.getSample (0, 0), 50.0f);
    EXPECT_EQ (processor.probe->resets, resets + 1);

    // A mono input bus on a two-channel buffer: channel 0 is spread first, so the ratio test passes.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    auto buffer = constantBlock (2, 64, 0.0f);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.05f, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.9f, 64);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 3), 0.05f);

    // The limit of 10 still applies.
    buffer = constantBlock (2, 64, 11.0f);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (buffer.hasBeenCleared());
}

TEST_F (ProcessorBase, GlobalEnableDrivesTheGraphBypassInverted)
{
    auto* enable = processor.globalEnable;
    enable->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (processor.graph.bypass->get());
    enable->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (processor.graph.bypass->get());

    // Setting the same value again leaves the graph's switch alone: it is not even written.
    struct SwitchWrites : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    } writes;
    processor.graph.bypass->addListener (&writes);
    enable->setValueNotifyingHost (1.0f);
    EXPECT_EQ (writes.count, 0);
    enable->setValueNotifyingHost (0.0f);
    EXPECT_EQ (writes.count, 1);
    processor.graph.bypass->removeListener (&writes);
}

TEST_F (ProcessorBase, PrepareKeepsTheGraphBypassStateAndFadesBackIn)
{
    for (bool bypassed : { false, true })
    {
        *processor.graph.bypass = bypassed;
        processor.prepareToPlay (44100.0, 128);
        EXPECT_EQ (processor.graph.bypass->get(), bypassed);
    }

    // Active before: the first block after a prepare starts from the dry signal.
    *processor.graph.bypass = false;
    processor.prepareToPlay (44100.0, 128);
    auto buffer = constantBlock (2, 128, 1.0f);
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f + 1.0f / 441.0f, 1.0e-5f);
}

TEST_F (ProcessorBase, LatencyOfTheGraphReachesTheProcessor)
{
    auto* node = new qelo::test::LatencyNode();
    processor.graph.addProcessor (node);
    processor.graph.connect (processor.graph.audioInputNode->nodeID, node->nodeID);
    processor.graph.connect (node->nodeID, processor.graph.audioOutputNode->nodeID);
    processor.prepareToPlay (48000.0, blockSize);

    node->setLatencySamples (100);
    EXPECT_EQ (processor.getLatencySamples(), 100);

    // A notice from another processor is ignored.
    qelo::test::LatencyNode other;
    other.setLatencySamples (7);
    processor.audioProcessorChanged (&other, juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
    EXPECT_EQ (processor.getLatencySamples(), 100);
}

TEST_F (ProcessorBase, BusLayouts)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    const Case cases[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << c.out.getDescription();
    }
}

TEST_F (ProcessorBase, BlocksOfZeroOneAndMoreThanPreparedSamples)
{
    for (int channels : { 1, 2 })
        for (int n : { 0, 1, 4 * blockSize + 3 })
        {
            auto buffer = constantBlock (channels, n, 0.1f);
            processor.processBlock (buffer, midi);
            if (n > 0)
            {
                EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.2f);
                EXPECT_FLOAT_EQ (buffer.getSample (0, n - 1), 0.2f);
            }
        }
}

TEST_F (ProcessorBase, NonFiniteAndHugeInputDoNotPoisonLaterBlocks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { nan, inf, -inf, 1.0e30f })
    {
        auto buffer = constantBlock (2, blockSize, bad);
        processor.processBlock (buffer, midi);
        buffer = constantBlock (1, blockSize, bad);
        processor.processBlock (buffer, midi);

        buffer = constantBlock (2, blockSize, 0.1f);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (qelo::test::allFiniteAndNormal (buffer));
        EXPECT_FLOAT_EQ (buffer.getSample (0, blockSize - 1), 0.2f);
    }
}

TEST_F (ProcessorBase, ProcessBlockDoesNotAllocate)
{
    auto stereo = constantBlock (2, blockSize, 0.1f);
    auto mono = constantBlock (1, blockSize, 0.1f);
    processor.processBlock (stereo, midi);

    qelo::test::AllocationCounter allocations;
    processor.globalEnable->setValueNotifyingHost (0.0f); // with a crossfade running too
    for (int i = 0; i < 8; ++i)
    {
        processor.processBlock (stereo, midi);
        processor.processBlock (mono, midi);
        processor.processBlockBypassed (stereo, midi);
    }
    EXPECT_EQ (allocations.count(), 0);
}

TEST (ProcessorBaseLifetime, DestructionStopsTheWatchdogFirst)
{
    auto processor = std::make_unique<TestProduct>();
    processor->initialise();
    EXPECT_TRUE (processor->isTimerRunning());
    processor.reset();
    // A message loop turn after destruction must find no timer of the dead processor.
    qelo::test::pumpMessages (60);
}
