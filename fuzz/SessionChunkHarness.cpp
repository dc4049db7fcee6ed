// The host's session chunk, read by the rider's processor as a host restores a session.

#include "FuzzHarness.h"
#include "PluginFuzzSupport.h"

#include <rider/OmbrelAudioProcessor.h>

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
        baseline = qelo::fuzz::saveState (first);
    }

    qelo::fuzz::PluginFuzzEnvironment environment;
    OmbrelAudioProcessor first, second;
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
    f.first.setStateInformation (data, (int) std::min (size, (std::size_t) std::numeric_limits<int>::max()));

    if (auto problem = qelo::fuzz::checkParameters (f.first); ! problem.empty())
        return problem;

    // What the plug-in saves reads back as the values it holds.
    const auto saved = qelo::fuzz::saveState (f.first);
    f.second.setStateInformation (saved.getData(), (int) saved.getSize());
    if (auto problem = qelo::fuzz::compareParameters (f.first, f.second); ! problem.empty())
        return problem;

    return qelo::fuzz::checkProcessing (f.first);
}
