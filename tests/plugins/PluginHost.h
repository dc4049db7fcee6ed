#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qelo::test
{
/** Loads the first plug-in of a VST3 bundle as a host would; null (and a failure) when it cannot. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& bundlePath, double sampleRate, int blockSize);

/** The host-visible parameter with that name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
} // namespace qelo::test
