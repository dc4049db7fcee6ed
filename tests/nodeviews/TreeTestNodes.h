/*
 * Provides test fixtures for the parameter views: a bare parameter with no range, and a node with
 * one parameter of each kind the tree can show. TreeNode adds its parameters in a fixed order
 * (amount, enabled, shape, colour, level, steps and plain at indices 0 to 6). Tests use these
 * indices to pick rows and save flags, and they use the typed pointers kept here to read and set
 * each parameter directly.
 */
#pragma once

#include <tqfx/Processor.h>

namespace nodeviewtest
{
/** A parameter that is not ranged: its row stays empty. */
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "Plain"; }
    juce::String getLabel() const override { return {}; }
    // Reads a leading number from the text; text that has none gives 0.
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    float value = 0.0f;
};

/** A node with one parameter of every row kind. */
class TreeNode : public tqfx::Processor
{
public:
    TreeNode()
        : tqfx::Processor (1, 1)
    {
        setName ("treeNode");
        addParameter (amount = new juce::AudioParameterFloat ({ "amount", 1 }, "Amount", { 0.0f, 10.0f }, 5.0f,
                                                              juce::AudioParameterFloatAttributes().withLabel ("ms")));
        addParameter (enabled = new juce::AudioParameterBool ({ "enabled", 1 }, "Enabled", false));
        addParameter (shape = new juce::AudioParameterChoice ({ "shape", 1 }, "Shape", { "Sine", "Square", "Saw", "Noise" }, 0));
        addParameter (colour = new juce::AudioParameterChoice ({ "colour", 1 }, "Colour", { "Red", "Green", "Blue", "White", "Pink" }, 2));
        addParameter (level = new juce::AudioParameterFloat ({ "level", 1 }, "Level", { 0.0f, 1.0f }, 0.25f,
                                                             juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::outputMeter)));
        addParameter (steps = new juce::AudioParameterInt ({ "steps", 1 }, "Steps", 1, 4, 2));
        addParameter (plain = new PlainParameter());
    }

    // Processing does nothing; the node exists only to give views parameters to show.
    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using tqfx::Processor::processBlock;

    // Reads the save flag of the parameter at that index as a bool, with indices in the order the
    // parameters were added.
    bool saveFlag (int index) { return getParameterSaveFlag (index).getValue(); }

    juce::AudioParameterFloat* amount;
    juce::AudioParameterBool* enabled;
    juce::AudioParameterChoice* shape;
    juce::AudioParameterChoice* colour;
    juce::AudioParameterFloat* level;
    juce::AudioParameterInt* steps;
    PlainParameter* plain;
};
} // namespace nodeviewtest
