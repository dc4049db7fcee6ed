#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterTreeItems
{
/** One parameter row: name and ID on a top line, then the row kind's control, the unit label and
    the check box bound to the node's save flag of the parameter. */
class ParameterComponent : public juce::Component
{
public:
    ParameterComponent (juce::AudioProcessor* processor, juce::RangedAudioParameter& parameter);

    void resized() override;

    /** True for the categories of the meter group (input, output, gain-reduction, analysis and
        other meters). */
    static bool isMeterCategory (juce::AudioProcessorParameter::Category category) noexcept;

    /** The normalised value and the text of step i of a stepped parameter. */
    static float stepValue (const juce::RangedAudioParameter& parameter, int step);
    static juce::String stepText (const juce::RangedAudioParameter& parameter, int step);

    /** The step nearest to the parameter's current value, or -1 when the value is not a number. */
    static int currentStep (const juce::RangedAudioParameter& parameter);

    juce::Label nameLabel, idLabel, unitLabel;
    juce::ToggleButton saveToggle;

protected:
    /** Places the row kind's control in the area left of the unit label. */
    virtual void layoutEditor (juce::Rectangle<int>) {}

    juce::AudioProcessor* processor;
    juce::RangedAudioParameter& parameter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterComponent)
};
} // namespace ParameterTreeItems
