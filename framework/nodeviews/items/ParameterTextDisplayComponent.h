#pragma once

#include "ParameterChangeRelay.h"
#include "ParameterComponent.h"

namespace ParameterTreeItems
{
/** A read-only row for meter parameters: the current value text in an outlined label. */
class ParameterTextDisplayComponent : public ParameterComponent
{
public:
    ParameterTextDisplayComponent (juce::AudioProcessor* processor, juce::RangedAudioParameter& parameter);

    juce::Label valueLabel;

protected:
    void layoutEditor (juce::Rectangle<int> area) override;

private:
    ParameterChangeRelay relay; // last, so that it stops listening before the label goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterTextDisplayComponent)
};
} // namespace ParameterTreeItems
