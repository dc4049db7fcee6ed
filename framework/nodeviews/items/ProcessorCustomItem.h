#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tqfx
{
class Processor;
}

namespace ParameterTreeItems
{
/** A row that shows a node's custom view at the view's own height. The tree takes the view when
    it makes the row; the item then asks the node for a fresh one for the next time. */
class ProcessorCustomItem : public juce::TreeViewItem
{
public:
    ProcessorCustomItem (tqfx::Processor& node, std::unique_ptr<juce::Component> view);

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;

private:
    void makeViewIfNeeded() const;

    tqfx::Processor* node;
    mutable std::unique_ptr<juce::Component> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorCustomItem)
};
} // namespace ParameterTreeItems
