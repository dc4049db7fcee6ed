#pragma once

#include "Utilities.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tqfx
{
/** A stereo processing node: its own parameters, a name that identifies it in saved state,
    a tag that groups nodes for presets, a save flag per parameter and an XML form of its
    saved parameters. */
class Processor : public juce::AudioProcessor
{
public:
    Processor (int numInputBuses, int numOutputBuses);
    ~Processor() override = default;

    //==============================================================================
    const juce::String getName() const override { return name; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override = 0;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override = 0;
    using juce::AudioProcessor::processBlock;
    void reset() override = 0;
    void releaseResources() override {}

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** A custom view of the node, or null. */
    virtual std::unique_ptr<juce::Component> createView() { return nullptr; }

    virtual void setName (const juce::String& newName) { name = newName; }

    /** Sets the tag of this node and of every descendant. */
    virtual void setTag (const juce::String& newTag);
    const juce::String& getTag() const { return tag; }

    /** A "Processor" element holding the parameters whose save flag is set; null when none is. */
    virtual std::unique_ptr<juce::XmlElement> createStateXml();

    /** Applies a "Processor" element to the parameters the filter admits (all when it is empty):
        those the element names take its values and get their save flag set, the others their
        flag cleared. */
    virtual void loadStateXml (const juce::XmlElement& element,
                               std::function<bool (juce::AudioProcessorParameter*)> filter);

    /** The direct child nodes; owned by this node. */
    virtual juce::Array<Processor*> getChildProcessors() { return {}; }

    /** What processBlock does with its buffer. A graph hands a node that only reads it the signal
        of the node before it where it lies (and silence from a shared buffer), and does not call a
        node that does nothing with it. */
    enum class AudioUse
    {
        readsAndWrites,
        readsOnly,
        none
    };

    virtual AudioUse getAudioUse() const noexcept { return AudioUse::readsAndWrites; }

    /** The host's play position for the coming block; passed on to the children. */
    virtual void setPositionInfo (const juce::AudioPlayHead::PositionInfo& info);

    //==============================================================================
    juce::Value& getParameterSaveFlag (int parameterIndex);
    juce::Value& getParameterSaveFlag (juce::AudioProcessorParameter* parameter);

    /** Calls the visitor on this node, then depth first on every descendant. */
    void visitProcessors (std::function<void (Processor&)> visitor);

    /** Identity inside the parent graph; set by Graph::addProcessor. */
    juce::AudioProcessorGraph::NodeID nodeID {};

protected:
    juce::Array<juce::Value> saveFlags;
    juce::String name { "TQFX processor" };
    juce::String tag;
    int numInputBuses;
    int numOutputBuses;

private:
    void createSaveFlagsIfNeeded();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace tqfx
