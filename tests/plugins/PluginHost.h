#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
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

/** Reads the plug-in's own state chunk straight from its VST3 component, as a host saving a
    session does, into memory taken up front: reading allocates nothing on the host's side, so
    whatever a read allocates, the plug-in allocated. */
class ComponentStateReader
{
public:
    explicit ComponentStateReader (juce::AudioPluginInstance& plugin, size_t capacity = 1 << 20);
    ~ComponentStateReader();

    /** Reads the state; false when the component refuses or the state does not fit. */
    bool read();

    /** The bytes of the last read. */
    juce::MemoryBlock getState() const;

private:
    struct Stream;
    std::unique_ptr<Stream> stream;
    void* component = nullptr;
};

/** The plain value of every parameter as the plug-in itself holds it ("PARAM" elements of its
    own state), by parameter id. */
std::map<juce::String, float> pluginParameterValues (juce::AudioPluginInstance& plugin);

/** Gives the plug-in a component state as a host restoring a session does: wrapped in the JUCE
    host's own state form, which hands it to the component and then to the edit controller. */
void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState);
} // namespace qelo::test
