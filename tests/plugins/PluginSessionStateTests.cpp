// Session state as a host restores it, through the built bundles and JUCE's VST3 wrapper.

#include "PluginHost.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

using qelo::test::findParameter;
using qelo::test::loadVst3;
using qelo::test::pluginParameterValues;

namespace
{
struct Bundle
{
    const char* name;
    juce::String path;
    const char* knob; // a parameter the tests move
};

const std::vector<Bundle>& bundles()
{
    static const std::vector<Bundle> list {
#ifdef OMBREL_VST3_PATH
        { "Ombrel", OMBREL_VST3_PATH, "Target Level" },
#endif
#ifdef QELO_TONE_VST3_PATH
        { "Qelo Tone", QELO_TONE_VST3_PATH, "Air Amount" },
#endif
    };
    return list;
}

std::map<juce::String, float> hostParameterValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (auto* p : plugin.getParameters())
        values[p->getName (100)] = p->getValue();
    return values;
}

/** The names whose values differ by more than float rounding, with both values. */
juce::String differences (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
{
    juce::String text;
    for (const auto& [name, value] : a)
        if (const auto found = b.find (name); found == b.end() || std::abs (found->second - value) > 1.0e-6f)
            text << name << " " << value << " / " << (found == b.end() ? juce::String ("missing") : juce::String (found->second)) << "; ";
    if (a.size() != b.size())
        text << "different parameters";
    return text;
}
} // namespace

TEST (PluginSessionState, AStateWhosePrivateTrailerClaimsMoreThanItHoldsChangesNothing)
{
    // The wrapper ends the component state with its own trailer: a zero int64, its private data,
    // the private data's size as an int64 and the text "JUCEPrivateData". A host may hand back
    // any bytes: a trailer whose size field does not fit the state must not be followed.
    constexpr size_t magicSize = 15;

    for (const auto& bundle : bundles())
    {
        SCOPED_TRACE (bundle.name);
        auto plugin = loadVst3 (bundle.path, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        auto* knob = findParameter (*plugin, bundle.knob);
        ASSERT_NE (knob, nullptr);

        knob->setValueNotifyingHost (0.25f);
        qelo::test::ComponentStateReader reader (*plugin);
        ASSERT_TRUE (reader.read());
        const auto saved = reader.getState();
        ASSERT_GT (saved.getSize(), magicSize + 16);
        const auto chunkSize = (juce::int64) saved.getSize();
        ASSERT_EQ (std::memcmp (static_cast<const char*> (saved.getData()) + chunkSize - (juce::int64) magicSize, "JUCEPrivateData", magicSize), 0);

        // Moved on after the save: a damaged chunk must leave this as it is.
        knob->setValueNotifyingHost (0.75f);
        ASSERT_TRUE (qelo::test::pumpUntil ([&]
                                            { return std::abs (knob->getValue() - 0.75f) < 1.0e-6f; }));
        const auto pluginBefore = pluginParameterValues (*plugin);
        const auto hostBefore = hostParameterValues (*plugin);

        const std::pair<const char*, juce::int64> statedSizes[] = {
            { "larger than the chunk", chunkSize + 1 },
            { "the chunk's size", chunkSize },
            { "the chunk less the size field and text", chunkSize - (juce::int64) magicSize - 8 },
            { "huge", std::numeric_limits<juce::int64>::max() },
            { "negative", -1 },
            { "most negative", std::numeric_limits<juce::int64>::min() },
        };

        for (const auto& [what, statedSize] : statedSizes)
        {
            SCOPED_TRACE (what);
            auto damaged = saved;
            const auto littleEndian = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) statedSize);
            damaged.copyFrom (&littleEndian, (size_t) chunkSize - magicSize - 8, 8);

            qelo::test::restoreComponentState (*plugin, damaged);

            EXPECT_EQ (differences (pluginParameterValues (*plugin), pluginBefore), "");
            EXPECT_EQ (differences (hostParameterValues (*plugin), hostBefore), "");
        }

        // The plug-in lives on and sounds; the sound chunk still restores.
        const auto run = qelo::test::processNoise (*plugin, 48000.0, 256, 0.1);
        EXPECT_TRUE (run.allFiniteAndNormal);
        EXPECT_GT (run.outputPeak, 0.01f);

        qelo::test::restoreComponentState (*plugin, saved);
        EXPECT_NEAR (knob->getValue(), 0.25f, 1.0e-6f);
        EXPECT_NE (differences (pluginParameterValues (*plugin), pluginBefore), "");
    }
}

TEST (PluginSessionState, APrivateTrailerIsReadOnlyAsTheWrapperWritesIt)
{
    // The private data in the trailer is a tree the wrapper writes itself, holding the host's
    // bypass. A host may hand back any tree there: nested deeper than any stack, or holding an
    // array that claims two billion elements. The plug-in's own state in front of it restores
    // and the plug-in lives on; the wrapper's own tree still brings back the bypass.
    const auto nested = []
    {
        juce::MemoryOutputStream tree;
        for (int level = 0; level < 400000; ++level)
        {
            tree.write ("a", 2);         // type
            tree.writeCompressedInt (0); // properties
            tree.writeCompressedInt (1); // children
        }
        return tree.getMemoryBlock();
    }();
    const auto hugeArray = []
    {
        juce::MemoryOutputStream tree;
        tree.write ("JUCEPrivateData", 16);
        tree.writeCompressedInt (1);
        tree.write ("Bypass", 7);
        tree.writeCompressedInt (6); // the value's size
        tree.writeByte (7);          // an array
        tree.writeCompressedInt (std::numeric_limits<int>::max());
        return tree.getMemoryBlock();
    }();

    for (const auto& bundle : bundles())
    {
        SCOPED_TRACE (bundle.name);
        auto plugin = loadVst3 (bundle.path, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        auto* knob = findParameter (*plugin, bundle.knob);
        auto* bypass = findParameter (*plugin, "Bypass");
        ASSERT_TRUE (knob != nullptr && bypass != nullptr);

        knob->setValueNotifyingHost (0.25f);
        bypass->setValueNotifyingHost (1.0f);
        qelo::test::ComponentStateReader reader (*plugin);
        ASSERT_TRUE (reader.read());
        const auto saved = reader.getState();
        const auto pluginChunkSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4);

        const auto withPrivateData = [&] (const juce::MemoryBlock& tree)
        {
            juce::MemoryOutputStream chunk;
            chunk.write (saved.getData(), pluginChunkSize);
            chunk.writeInt64 (0);
            chunk << tree;
            chunk.writeInt64 ((juce::int64) tree.getSize());
            chunk << "JUCEPrivateData";
            return chunk.getMemoryBlock();
        };

        struct Case
        {
            const char* what;
            juce::MemoryBlock chunk;
            bool bypassed;
        };
        const Case cases[] = {
            { "the wrapper's own", saved, true },
            { "nested 400000 deep", withPrivateData (nested), false },
            { "an array of two billion", withPrivateData (hugeArray), false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            knob->setValueNotifyingHost (0.75f);
            bypass->setValueNotifyingHost (c.bypassed ? 0.0f : 1.0f);

            qelo::test::restoreComponentState (*plugin, c.chunk);

            EXPECT_NEAR (knob->getValue(), 0.25f, 1.0e-6f);
            EXPECT_EQ (bypass->getValue(), c.bypassed ? 1.0f : 0.0f);
        }

        const auto run = qelo::test::processNoise (*plugin, 48000.0, 256, 0.1);
        EXPECT_TRUE (run.allFiniteAndNormal);
    }
}

#ifdef QELO_TONE_VST3_PATH
namespace
{
/** A copy of a component state whose plug-in chunk has the given plain values, keeping the
    wrapper's trailer. */
juce::MemoryBlock withValues (const juce::MemoryBlock& componentState, const std::map<juce::String, float>& values)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    if (xml == nullptr)
        return {};

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (const auto found = values.find (param->getStringAttribute ("id")); found != values.end())
            param->setAttribute ("value", found->second);

    const auto pluginChunkSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (componentState.getData()) + 4);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    result.append (static_cast<const char*> (componentState.getData()) + pluginChunkSize, componentState.getSize() - pluginChunkSize);
    return result;
}

/** The host-side (normalised) value the plug-in's plain value of a Qelo Tone parameter stands for. */
float toneNormalised (juce::AudioPluginInstance& plugin, const juce::String& id, float plain)
{
    if (id == "tone_lpf" || id == "tone_hpf" || id == "tone_exciter_gain" || id == "globalEnable")
        return plain;
    if (id.startsWith ("tone_"))
        return (plain + 1.0f) * 0.5f;
    if (id == "mode")
        return plain / 4.0f;
    auto* gain = findParameter (plugin, id == "input_gain" ? "Input Gain" : "Output Gain");
    return gain->getValueForText (juce::String (juce::Decibels::gainToDecibels (plain), 4));
}
} // namespace

TEST (PluginSessionState, AfterTheLastRestoreTheHostShowsWhatThePlugInHolds)
{
    // Audio on one thread, two threads moving the filter knobs (whose rule moves the other one),
    // one restoring sessions and one saving them, as a host's autosave does, and the editor
    // opening and closing on the message thread. Then the host's automation stops and one last
    // session is restored while the rest goes on: the plug-in must hold that session and the
    // host must show every value the plug-in holds.
    const juce::StringArray ids { "globalEnable", "input_gain", "output_gain", "mode", "tone_low", "tone_mid", "tone_high",
                                  "tone_low_freq", "tone_mid_freq", "tone_high_freq", "tone_lpf", "tone_hpf", "tone_exciter_gain" };

    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE (run);
        auto plugin = loadVst3 (QELO_TONE_VST3_PATH, 48000.0, 128);
        ASSERT_NE (plugin, nullptr);
        auto* hpf = findParameter (*plugin, "HPF Freq");
        auto* lpf = findParameter (*plugin, "LPF Freq");
        ASSERT_TRUE (hpf != nullptr && lpf != nullptr);

        qelo::test::ComponentStateReader reader (*plugin), autosave (*plugin);
        ASSERT_TRUE (reader.read());
        const auto saved = reader.getState();

        // Sessions with the filters apart, and with the high-pass above the low-pass, which the
        // rule puts right as it restores them; the last one has them apart.
        std::vector<juce::MemoryBlock> sessions;
        juce::Random random (run + 1);
        for (int i = 0; i < 8; ++i)
            sessions.push_back (withValues (saved, { { "tone_hpf", random.nextFloat() }, { "tone_lpf", random.nextFloat() }, { "tone_low", random.nextFloat() * 2.0f - 1.0f } }));
        const std::map<juce::String, float> last { { "tone_hpf", 0.2f }, { "tone_lpf", 0.7f }, { "tone_low", -0.3f } };
        const auto lastSession = withValues (saved, last);

        plugin->setPlayConfigDetails (2, 2, 48000.0, 128);
        plugin->prepareToPlay (48000.0, 128);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        struct EditorToggle : juce::Timer
        {
            std::function<void()> toggle;
            void timerCallback() override { toggle(); }
        } editorToggle;
        editorToggle.toggle = [&]
        { editor.reset (editor == nullptr ? plugin->createEditorIfNeeded() : nullptr); };
        editorToggle.startTimer (37);

        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random audioRandom (7), hpfRandom (8), lpfRandom (9);
        std::atomic<int> restores { 0 };
        const auto audio = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.2f * (audioRandom.nextFloat() * 2.0f - 1.0f));
            plugin->processBlock (buffer, midi);
        };
        const auto save = [&]
        { autosave.read(); };

        qelo::test::runOnThreads ({ audio,
                                    [&]
                                    { hpf->setValueNotifyingHost (hpfRandom.nextFloat()); },
                                    [&]
                                    { lpf->setValueNotifyingHost (lpfRandom.nextFloat()); },
                                    [&]
                                    { qelo::test::restoreComponentState (*plugin, sessions[(size_t) (restores++ % (int) sessions.size())]); },
                                    save },
                                  1.5);

        // The values the plug-in holds against those the host shows.
        const auto disagreements = [&]
        {
            juce::String text;
            const auto values = pluginParameterValues (*plugin);
            for (const auto& id : ids)
            {
                auto* p = plugin->getParameters()[ids.indexOf (id)];
                const auto found = values.find (id);
                if (found == values.end() || std::abs (p->getValue() - toneNormalised (*plugin, id, found->second)) > 1.0e-4f)
                    text << id << ": host " << p->getValue() << ", plug-in " << (found == values.end() ? -1.0f : toneNormalised (*plugin, id, found->second)) << "; ";
            }
            return text;
        };

        // The host's last automation settles before the last restore: JUCE's test host hands a
        // change on to the plug-in later, through its own queues (a knob change made or announced
        // off its message thread goes to the edit controller from a 60 Hz timer, a change pending
        // for the processor goes with the next block), so one still queued when it restores
        // reaches the plug-in after the restore has reset the host's value: JUCE's edit
        // controller, with the transport standing, hands it to the processor, and the host shows
        // the restored value while the plug-in holds the knob's. SdkHostSessionStateTests runs
        // the same stress through a host without that race. The plug-in announces a rule's move
        // within a few of its 20 ms ticks; one block takes what the host still had pending.
        qelo::test::pumpUntil ([&]
                               { return disagreements().isEmpty(); });
        qelo::test::pumpMessages (200);
        audio();

        std::atomic<bool> restored { false };
        qelo::test::runOnThreads ({ audio,
                                    [&]
                                    {
                                        if (! restored.exchange (true))
                                            qelo::test::restoreComponentState (*plugin, lastSession);
                                        else
                                            std::this_thread::yield();
                                    },
                                    save },
                                  0.3);
        editorToggle.stopTimer();
        editor.reset();

        EXPECT_TRUE (qelo::test::pumpUntil ([&]
                                            { return disagreements().isEmpty(); }))
            << disagreements() << "after " << restores.load() << " restores";
        const auto values = pluginParameterValues (*plugin);
        for (const auto& [id, value] : last)
            EXPECT_NEAR (values.at (id), value, 1.0e-4f) << id;

        plugin->releaseResources();
    }
}
#endif

#ifdef QELO_TONE_VST3_PATH
TEST (PluginSessionState, ARestoreJustAfterTheRuleMovedAKnobBringsBackTheStoredValueAndTheHostSeesIt)
{
    // The host raises the high-pass above the low-pass; the rule moves the low-pass up at once and
    // tells the host a moment later, from the message thread. A session restored within that
    // moment must still get its stored low-pass. In the second case the host saves the session
    // on its own thread first; once the host has heard of the move it restores, and an audio
    // block passes, handing the host whatever the plug-in's wrapper still kept for it. Either
    // way the plug-in and the host must both hold the stored value.
    struct Case
    {
        const char* what;
        bool saveFirst;
    };
    const Case cases[] = { { "restored at once", false }, { "saved, restored, then a block", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadVst3 (QELO_TONE_VST3_PATH, 48000.0, 128);
        ASSERT_NE (plugin, nullptr);
        auto* hpf = findParameter (*plugin, "HPF Freq");
        auto* lpf = findParameter (*plugin, "LPF Freq");
        ASSERT_TRUE (hpf != nullptr && lpf != nullptr);
        plugin->setPlayConfigDetails (2, 2, 48000.0, 128);
        plugin->prepareToPlay (48000.0, 128);

        qelo::test::ComponentStateReader reader (*plugin);
        ASSERT_TRUE (reader.read());
        const auto session = withValues (reader.getState(), { { "tone_hpf", 0.1f }, { "tone_lpf", 0.5f } });
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        // In a round where the message thread tells the host of the move before the restore, the
        // first case shows nothing; in most it does not.
        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE (round);
            hpf->setValueNotifyingHost (0.9f);

            if (c.saveFirst)
            {
                // The save holds the low-pass the rule moved.
                ASSERT_TRUE (reader.read());
                const auto saved = juce::AudioProcessor::getXmlFromBinary (reader.getState().getData(), (int) reader.getState().getSize());
                ASSERT_NE (saved, nullptr);
                EXPECT_GT (saved->getChildByAttribute ("id", "tone_lpf")->getDoubleAttribute ("value"), 0.9);
                ASSERT_TRUE (qelo::test::pumpUntil ([&]
                                                    { return lpf->getValue() > 0.9f; }));
            }

            qelo::test::restoreComponentState (*plugin, session);

            if (c.saveFirst)
            {
                buffer.clear();
                plugin->processBlock (buffer, midi);
                juce::MemoryBlock hostState;
                plugin->getStateInformation (hostState); // the host hands on what the block gave it
            }

            EXPECT_NEAR (pluginParameterValues (*plugin)["tone_lpf"], 0.5f, 1.0e-4f);
            EXPECT_NEAR (lpf->getValue(), 0.5f, 1.0e-4f);
        }
        plugin->releaseResources();
    }
}
#endif
