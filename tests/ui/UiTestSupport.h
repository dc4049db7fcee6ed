#pragma once

#include <MouseEvents.h>
#include <StubAudioProcessor.h>
#include <tqfx/ParamMapper.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace uitest
{
/** A node with one frequency parameter, 20 Hz to 20 kHz, that a mapper drives. */
class FrequencyNode : public tqfx::Processor
{
public:
    FrequencyNode()
        : tqfx::Processor (1, 1)
    {
        setName ("filter");
        addParameter (frequency = new juce::AudioParameterFloat (
                          { "frequency", 1 }, "Frequency", juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f,
                          juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction ([] (float v, int)
                                                                                                              { return juce::String (juce::roundToInt (v)); })));
    }

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using tqfx::Processor::processBlock;

    juce::AudioParameterFloat* frequency = nullptr;
};

/** Records the change gestures of the parameters it listens to. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting); }

    int begins() const { return (int) std::count (events.begin(), events.end(), true); }
    int ends() const { return (int) std::count (events.begin(), events.end(), false); }

    std::vector<bool> events;
};

/** A plug-in stand-in with the parameters the kit's tests bind: "gain" (-24 to +24 dB, shown as
    "-6.0" with the label "dB") and "tone" (0 to 1, continuous), which drives a frequency node through a
    mapper over the node's whole range. */
class UiTestProcessor : public qelo::test::StubAudioProcessor
{
public:
    UiTestProcessor()
        : StubAudioProcessor ("UI Test")
    {
        addParameter (gain = new juce::AudioParameterFloat (
                          { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
                          juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction ([] (float v, int)
                                                                                                              { return juce::String (v, 1); })));
        addParameter (tone = new juce::AudioParameterFloat ({ "tone", 1 }, "Tone", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        mapper = std::make_unique<tqfx::ParamMapper> (tone, juce::Array<tqfx::ParamMapper::Target> { { &node, node.frequency, 0 } }, false);
    }

    void setPlain (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (p.convertTo0to1 (value)); }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* tone = nullptr;
    FrequencyNode node;
    std::unique_ptr<tqfx::ParamMapper> mapper;
};
using qelo::test::dragWithEvents;
using qelo::test::mouseEvent;
/** The first component of that name under the root, depth first. */
inline juce::Component* findByName (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findByName (*child, name))
            return found;
    }
    return nullptr;
}
} // namespace uitest
