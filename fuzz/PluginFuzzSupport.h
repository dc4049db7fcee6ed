#pragma once

#include <processor/KnownFolders.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace qelo::fuzz
{
/** JUCE running, and both application-data folders in a fresh folder that goes at exit. A
    harness makes one, with its processors, for the whole process. */
class PluginFuzzEnvironment
{
public:
    PluginFuzzEnvironment();

    juce::File userFolder() const { return root.getChildFile ("user"); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    juce::File root;
    std::unique_ptr<KnownFolders::ScopedOverride> folders;
};

/** Empty when every parameter holds a finite normalised value from 0 to 1, else which does not. */
std::string checkParameters (const juce::AudioProcessor& processor);

/** Empty when both processors' parameters hold the same values, else the first that differs. */
std::string compareParameters (const juce::AudioProcessor& a, const juce::AudioProcessor& b);

/** Empty when a block of noise comes out finite, else what came out. */
std::string checkProcessing (juce::AudioProcessor& processor);

juce::MemoryBlock saveState (juce::AudioProcessor& processor);
} // namespace qelo::fuzz
