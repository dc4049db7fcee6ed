/*
 * Loads the built VST3 bundle through the host helpers and checks what a host sees. That covers
 * the plug-in description, the program names, each parameter's name, label, default text and
 * order, and the texts at range ends. Further tests process noise at every pair of three sample
 * rates and four block sizes, and copy state from one instance into another to confirm that every
 * parameter value comes back.
 */
#include "PluginHost.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using qelo::test::findParameter;
using qelo::test::loadVst3;

namespace
{
// Path of the bundle under test, supplied by the build through a macro.
const juce::String ombrelPath = OMBREL_VST3_PATH;
}

TEST (OmbrelPlugin, HostSeesNameMakerAndParameters)
{
    auto plugin = loadVst3 (ombrelPath, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Ombrel");
    EXPECT_EQ (description.manufacturerName, "Velmar Audio");
    EXPECT_EQ (description.version, "1.0.1");
    EXPECT_FALSE (description.isInstrument);

    // A host scanning the programs finds the one program, named after the current preset.
    EXPECT_EQ (qelo::test::vst3ProgramNames (*plugin), juce::StringArray ("Default"));

    struct Expected
    {
        const char* name;
        const char* label;
        const char* defaultText;
    };
    const Expected expected[] = {
        { "Global Enable", "", "On" },
        { "Target Level", "dB", "-12.0" },
        { "Minimum Gain", "dB", "-6.0" },
        { "Maximum Gain", "dB", "+6.0" },
        { "Speed", "%", "50" },
        { "Sensitivity", "%", "50" },
        { "Output Gain", "dB", "0.0" },
    };

    for (const auto& e : expected)
    {
        auto* p = findParameter (*plugin, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_EQ (p->getLabel(), e.label) << e.name;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText) << e.name;
        // A freshly loaded instance holds its defaults, so its current value shows the same text
        // as its default value.
        EXPECT_EQ (p->getText (p->getValue(), 100), e.defaultText) << e.name;
    }

    // The six user parameters follow "Global Enable" in this order.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (plugin->getParameters()[i]->getName (100), expected[i].name);

    // Texts at the range ends.
    auto* outputGain = findParameter (*plugin, "Output Gain");
    // Built from UTF-8 bytes, so the expected text compares by character rather than by raw byte.
    EXPECT_EQ (outputGain->getText (0.0f, 100), juce::String::fromUTF8 ("-\xe2\x88\x9e"));
    EXPECT_EQ (outputGain->getText (1.0f, 100), "+12");
    EXPECT_EQ (findParameter (*plugin, "Target Level")->getText (0.0f, 100), "-28.0");
    EXPECT_EQ (findParameter (*plugin, "Speed")->getText (1.0f, 100), "100");
    // Typed texts are read back by the plug-in.
    auto* target = findParameter (*plugin, "Target Level");
    // Typing -20 and showing the result again gives one decimal place, as the default texts of the
    // dB parameters do.
    EXPECT_EQ (target->getText (target->getValueForText ("-20"), 100), "-20.0");
}

TEST (OmbrelPlugin, ProcessesAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 64, 480, 4096 })
        {
            // Each pair gets a fresh instance, so nothing carries over from a run at another rate
            // or block size.
            auto plugin = loadVst3 (ombrelPath, rate, blockSize);
            ASSERT_NE (plugin, nullptr);
            const auto run = qelo::test::processNoise (*plugin, rate, blockSize, 0.25);

            // Sound from the first block after the prepare on: the rider gives at least its
            // minimum gain (-6 dB) and never more than its maximum (+6 dB by default).
            EXPECT_TRUE (run.allFiniteAndNormal) << rate << " " << blockSize;
            // Noise of amplitude 0.2 at -6 dB, a gain of about 0.5, still peaks near 0.1 within
            // each 10 ms, so 0.05 leaves room.
            EXPECT_GT (run.quietestStretchPeak, 0.05f) << rate << " " << blockSize;
            // 0.2 times +6 dB, a gain of about 2, bounds the output peak; the extra 0.001 covers
            // rounding.
            EXPECT_LT (run.outputPeak, 0.2f * 2.0f + 1.0e-3f) << rate << " " << blockSize;
        }
}
TEST (OmbrelPlugin, StateRestoresIntoASecondInstance)
{
    auto first = loadVst3 (ombrelPath, 48000.0, 256);
    auto second = loadVst3 (ombrelPath, 48000.0, 256);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    const std::pair<const char*, float> changes[] = {
        { "Target Level", 0.3f },
        { "Speed", 0.8f },
        { "Sensitivity", 0.1f },
        { "Output Gain", 0.7f },
        { "Global Enable", 0.0f },
    };
    // Values are normalised and are set before the state is read, so the saved state carries them.
    for (auto [name, value] : changes)
        findParameter (*first, name)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    // The second instance takes the first one's bytes as they are, as a host reopening a session
    // would.
    second->setStateInformation (state.getData(), (int) state.getSize());

    // Compares every parameter by index, including those not changed above, within 1e-6 of the
    // normalised value.
    for (int i = 0; i < first->getParameters().size(); ++i)
    {
        auto* a = first->getParameters()[i];
        auto* b = second->getParameters()[i];
        EXPECT_NEAR (b->getValue(), a->getValue(), 1.0e-6f) << a->getName (100);
    }
}
