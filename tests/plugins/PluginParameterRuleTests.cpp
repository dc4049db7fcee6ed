#include "PluginHost.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using qelo::test::findParameter;
using qelo::test::loadVst3;
using qelo::test::pluginParameterValues;

TEST (PluginRules, TheHostHearsWhatARuleMovedWhileHandlingTheHostsOwnChange)
{
    // The host sets one knob; inside that call the plug-in's rule moves another, which the VST3
    // wrapper would not pass on. The host must end up showing (and automating) what the plug-in
    // holds.
    struct Case
    {
        const char* bundle;
        juce::String path;
        const char* first;  // set and settled first
        float firstValue;   // normalised
        const char* moved;  // then this, within the host's callback
        float movedValue;   // normalised
        const char* pushed; // the knob the rule pushes
        const char* pushedID;
    };
    const Case cases[] = {
#ifdef QELO_TONE_VST3_PATH
        // The high-pass above the low-pass: the low-pass goes half an octave above it.
        { "Qelo Tone", QELO_TONE_VST3_PATH, "LPF Freq", 0.5f, "HPF Freq", 0.8f, "LPF Freq", "tone_lpf" },
#endif
#ifdef OMBREL_VST3_PATH
        // The target level at 0 dB with the maximum gain at +12 dB: the maximum comes down to +6 dB.
        { "Ombrel", OMBREL_VST3_PATH, "Maximum Gain", 1.0f, "Target Level", 1.0f, "Maximum Gain", "maxGain" },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bundle);
        auto plugin = loadVst3 (c.path, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        auto* first = findParameter (*plugin, c.first);
        auto* moved = findParameter (*plugin, c.moved);
        auto* pushed = findParameter (*plugin, c.pushed);
        ASSERT_TRUE (first != nullptr && moved != nullptr && pushed != nullptr);

        // The plug-in's own value of the pushed knob, normalised by the host's parameter.
        const auto pluginsValue = [&]() -> float
        {
            const auto plain = pluginParameterValues (*plugin)[c.pushedID];
            return juce::String (c.pushedID) == "tone_lpf" ? plain : pushed->getValueForText (juce::String (juce::Decibels::gainToDecibels (plain), 4));
        };

        first->setValueNotifyingHost (c.firstValue);
        ASSERT_TRUE (qelo::test::pumpUntil ([&]
                                            { return std::abs (pluginsValue() - c.firstValue) < 1.0e-4f; }));

        moved->setValueNotifyingHost (c.movedValue);
        ASSERT_TRUE (qelo::test::pumpUntil ([&]
                                            { return std::abs (pluginsValue() - c.firstValue) > 0.05f; }))
            << "the rule did not move " << c.pushed;
        EXPECT_TRUE (qelo::test::pumpUntil ([&]
                                            { return std::abs (pushed->getValue() - pluginsValue()) < 1.0e-4f; }))
            << "host " << pushed->getValue() << ", plug-in " << pluginsValue();
    }
}
