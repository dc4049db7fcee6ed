#pragma once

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
class UiTestProcessor : public juce::AudioProcessor
{
public:
    UiTestProcessor()
    {
        addParameter (gain = new juce::AudioParameterFloat (
                          { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
                          juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction ([] (float v, int)
                                                                                                              { return juce::String (v, 1); })));
        addParameter (tone = new juce::AudioParameterFloat ({ "tone", 1 }, "Tone", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        mapper = std::make_unique<tqfx::ParamMapper> (tone, juce::Array<tqfx::ParamMapper::Target> { { &node, node.frequency, 0 } }, false);
    }

    const juce::String getName() const override { return "UI Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void setPlain (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (p.convertTo0to1 (value)); }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* tone = nullptr;
    FrequencyNode node;
    std::unique_ptr<tqfx::ParamMapper> mapper;
};
/** A left-button mouse event on a component, as the framework would deliver it, for driving a
    control's handlers directly; the real-input tests send real X events instead. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                                    int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, position != downPosition);
}

/** Press at from, drag in steps to to, release. */
inline void dragWithEvents (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 5)
{
    component.mouseDown (mouseEvent (component, from, from));
    for (int i = 1; i <= steps; ++i)
        component.mouseDrag (mouseEvent (component, from + (to - from) * ((float) i / (float) steps), from));
    component.mouseUp (mouseEvent (component, to, from, 1, {}));
}
} // namespace uitest
