// A preset file, loaded by the tone processor's preset manager as the editor loads one.

#include "FuzzHarness.h"
#include "PluginFuzzSupport.h"

#include <presets/PresetManager.h>
#include <tone/QeloToneAudioProcessor.h>

namespace
{
struct Fixture
{
    Fixture()
    {
        for (auto* p : { &first, &second })
        {
            p->initialise();
            p->prepareToPlay (48000.0, 64);
        }

        file = first.getPresetManager().getUserPresetFile ("Fuzzed");
        file.replaceWithText ("<Qelo/>");
        first.getPresetManager().rescanPresets();
        id = first.getPresetManager().findPreset ("User Presets", "Fuzzed").id;
        baseline = qelo::fuzz::saveState (first);
    }

    qelo::fuzz::PluginFuzzEnvironment environment;
    QeloToneAudioProcessor first, second;
    juce::File file;
    int id = 0;
    juce::MemoryBlock baseline;
};

Fixture* fixture = nullptr;
} // namespace

std::string runFuzzInput (const std::uint8_t* data, std::size_t size)
{
    // Made once and kept to the end: processors are slow to make, and JUCE's shut-down at exit
    // comes before static objects would go.
    if (fixture == nullptr)
        fixture = new Fixture();
    auto& f = *fixture;

    f.first.setStateInformation (f.baseline.getData(), (int) f.baseline.getSize());
    if (! f.file.replaceWithData (data, size))
        return "cannot write the preset file";

    const auto before = qelo::fuzz::saveState (f.first);
    try
    {
        f.first.getPresetManager().loadPreset (f.id);
    }
    catch (const PresetException&)
    {
        // A refused file changes nothing.
        if (qelo::fuzz::saveState (f.first) != before)
            return "a refused preset changed the state";
        return {};
    }

    if (auto problem = qelo::fuzz::checkParameters (f.first); ! problem.empty())
        return problem;

    // The loaded preset travels in the session and comes back the same.
    const auto saved = qelo::fuzz::saveState (f.first);
    f.second.setStateInformation (saved.getData(), (int) saved.getSize());
    if (auto problem = qelo::fuzz::compareParameters (f.first, f.second); ! problem.empty())
        return problem;

    return qelo::fuzz::checkProcessing (f.first);
}
