#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A transparent layer over the whole editor holding a framed panel with a drop shadow. A click
    on the layer outside the panel calls onOutsideClick. */
class PopUpModal : public juce::Component
{
public:
    PopUpModal();

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;

    juce::Component panel;
    std::function<void()> onOutsideClick;

private:
    juce::DropShadow shadow { juce::Colour (0x59000000), 8, { 7, 5 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopUpModal)
};
