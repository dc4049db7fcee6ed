/*
 * Shared setup and checks for the plug-in harnesses. The environment starts JUCE and moves both
 * application-data folders into a fresh temporary folder that is removed at exit. Each check
 * returns an empty string on success, else a line naming the first failure, so a harness can
 * return the first non-empty result.
 */
#include "PluginFuzzSupport.h"

#include <cmath>
#include <cstdlib>

namespace qelo::fuzz
{
PluginFuzzEnvironment::PluginFuzzEnvironment()
    : juce (std::make_unique<juce::ScopedJuceInitialiser_GUI>())
    , root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qelo-fuzz", {}, false))
{
    // Both folders exist before the override points at them.
    root.getChildFile ("user").createDirectory();
    root.getChildFile ("common").createDirectory();
    folders = std::make_unique<KnownFolders::ScopedOverride> (root.getChildFile ("user"), root.getChildFile ("common"));

    // std::atexit needs a lambda without captures, so the path lives in a static the lambda can
    // reach.
    static juce::File toRemove;
    toRemove = root;
    std::atexit ([]
                 { toRemove.deleteRecursively(); });
}

std::string checkParameters (const juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        const auto v = p->getValue();
        // NaN fails every comparison, so only the isfinite test catches it.
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return "parameter " + p->getName (100).toStdString() + " holds " + std::to_string (v);
    }
    return {};
}

std::string compareParameters (const juce::AudioProcessor& a, const juce::AudioProcessor& b)
{
    for (int i = 0; i < a.getParameters().size(); ++i)
    {
        const auto x = a.getParameters()[i]->getValue();
        const auto y = b.getParameters()[i]->getValue();
        // Parameters are paired by index, and the tolerance absorbs rounding as a value goes
        // through saved state and back.
        if (std::abs (x - y) > 1.0e-6f)
            return "parameter " + a.getParameters()[i]->getName (100).toStdString() + " read back as " + std::to_string (y) + " instead of " + std::to_string (x);
    }
    return {};
}

std::string checkProcessing (juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 64);
    // A fixed seed gives the same noise, within ±0.2, on every run, so a failure replays.
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return "a non-finite output sample";
    return {};
}

juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace qelo::fuzz
