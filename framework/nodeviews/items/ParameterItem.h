#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterTreeItems
{
/** One parameter's row; its component suits the parameter's kind. */
class Parameter : public juce::TreeViewItem
{
public:
    Parameter (juce::AudioProcessor* processor, juce::AudioProcessorParameter* parameter);

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 35; }

    /** A read-only text for meters, a drop-down list for choices of five or more steps, a slider
        for other parameters of five or more, buttons below that; none for a parameter that has
        no range. */
    std::unique_ptr<juce::Component> createItemComponent() override;

    juce::AudioProcessor* const processor;
    juce::AudioProcessorParameter* const parameter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};
} // namespace ParameterTreeItems
