#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterTreeItems
{
/** A processor's item: its children, built each time it opens, are the node's custom view (when
    it has one) and then one row per parameter. */
class Processor : public juce::TreeViewItem
{
public:
    explicit Processor (juce::AudioProcessor* processor);

    bool mightContainSubItems() override { return true; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemOpennessChanged (bool isNowOpen) override;

    void buildChildren();

    juce::AudioProcessor* const processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace ParameterTreeItems
