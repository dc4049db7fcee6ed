// Session state as a host restores it, through the built bundles and JUCE's VST3 wrapper.

#include "PluginHost.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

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
