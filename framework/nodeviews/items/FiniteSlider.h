#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ParameterTreeItems
{
/** A slider that does not keep a value that is not a number. JUCE's slider compares its new
    value with the old one to stop its change notices, and NaN never equals itself: a parameter
    at NaN would keep the slider posting itself the same change for ever and starve the message
    thread. Such a value shows as the range's start instead. */
class FiniteSlider : public juce::Slider
{
public:
    FiniteSlider() = default;

    void valueChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteSlider)
};
} // namespace ParameterTreeItems
