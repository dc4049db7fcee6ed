#pragma once

#include "UIPropertiesSource.h"

#include <tqfx/Graph.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

class PresetManager;

/** The processor every product derives from: host parameters and their state tree, the top
    processing graph, the audio watchdog, the mono path and the bypassed-path safety mute. */
class QeloAudioProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorParameter::Listener,
                           public juce::AudioProcessorListener,
                           public UIPropertiesSource,
                           public juce::Timer
{
public:
    QeloAudioProcessor();
    ~QeloAudioProcessor() override;

    //==============================================================================
    /** Creates parameters, state, graph and listeners; called once right after construction. */
    virtual void initialise();

    /** The state tree as XML, each "PARAM" with the value its parameter holds (also one a rule
        set without telling the listeners yet); null when the tree is invalid. */
    virtual std::unique_ptr<juce::XmlElement> copyStateAsXml();

    /** Replaces the state tree from XML, whatever its root tag. Each parameter takes its value
        from its first "PARAM" child only, and only a finite one (brought inside its range). */
    virtual void replaceStateFromXml (const juce::XmlElement& xml);

    virtual void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) = 0;
    virtual void buildGraph() = 0;

    /** Parses every embedded ".xml" resource whose root is "BackgroundPreset", keyed by its file
        name without the extension. */
    void loadBackgroundPresets();

    /** Applies an embedded background preset to the graph's nodes of its tag, by node name. */
    void applyBackgroundPreset (const juce::String& key, std::function<bool (juce::AudioProcessorParameter*)> filter);

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The current preset's name, or "Default" when it has none: hosts list the one program by it. */
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;
    void timerCallback() override;

    PresetManager& getPresetManager();

    /** The state type, the root tag of the state tree and of the session chunk. */
    static constexpr const char* stateType = "Qelo";
    /** The session chunk's element naming the current preset. */
    static constexpr const char* presetTag = "PRESET";

    //==============================================================================
    /** Serialises the host's and the builders' calls that change the graph (prepare, release,
        reset, buildGraph); the audio thread never takes it. */
    juce::CriticalSection processLock;
    juce::AudioParameterBool* globalEnable = nullptr;
    tqfx::Graph graph;
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;

protected:
    std::atomic<int> watchdogCounter { 0 };
    std::unique_ptr<PresetManager> presetManager;
    std::unordered_map<juce::String, std::unique_ptr<juce::XmlElement>> backgroundPresets;

private:
    /** The XML of a session chunk, or null when the chunk is damaged in any way. */
    static std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, int sizeInBytes);

    /** The state tree of a document, with one "PARAM" per parameter holding a value it can take. */
    juce::ValueTree makeStateTree (const juce::XmlElement& xml) const;

    void resetNow();

    juce::AudioBuffer<float> monoScratch;

    // Keeps a block and a prepare or release apart. The audio thread only tries it: a block that
    // finds it taken (a host preparing or releasing on another thread while it still runs blocks)
    // comes out silent, without touching the graph.
    juce::SpinLock blockGuard;

    // A host reset: done by the host's call itself when no block is running, else by the next
    // block (whichever of them takes it first).
    std::atomic<bool> resetRequested { false };

    // Set while a block runs; a host reset then leaves its work to the next block.
    std::atomic<bool> blockRunning { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QeloAudioProcessor)
};
