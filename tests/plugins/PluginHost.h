#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qelo::test
{
/** Loads the first plug-in of a VST3 bundle as a host would; null (and a failure) when it cannot. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& bundlePath, double sampleRate, int blockSize);

/** What a stretch of real-time processing gave. */
struct NoiseRun
{
    bool allFiniteAndNormal = true;
    float outputPeak = 0.0f;
    float quietestStretchPeak = 0.0f; // the lowest peak of any 10 ms stretch of the output
};

/** Prepares the plug-in and processes the given seconds of stereo noise of amplitude 0.2 in
    blocks, as a host's audio thread would; stops at the first non-finite or subnormal sample. */
NoiseRun processNoise (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, double seconds);

/** The names of the programs a VST3 plug-in lists through its unit interface, as a host that
    scans the programs reads them. */
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin);

/** The host-visible parameter with that name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
} // namespace qelo::test
