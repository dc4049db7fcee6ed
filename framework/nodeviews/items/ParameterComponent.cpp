/*
 * Base of a parameter row: name and ID labels share a top line of up to 15 pixels, and below them
 * sit, left to right, the subclass's editor, a unit label of up to 50 pixels and a save toggle of
 * up to 22. The static helpers map between step numbers and normalised values for the button and
 * combo rows.
 */
#include "ParameterComponent.h"

#include <tqfx/Processor.h>

#include <cmath>

namespace ParameterTreeItems
{
ParameterComponent::ParameterComponent (juce::AudioProcessor* processorToShow, juce::RangedAudioParameter& parameterToShow)
    : processor (processorToShow)
    , parameter (parameterToShow)
{
    const juce::Font font (12.0f);

    nameLabel.setText (parameter.getName (1000), juce::dontSendNotification);
    nameLabel.setFont (font);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);

    idLabel.setText (parameter.getParameterID(), juce::dontSendNotification);
    idLabel.setFont (font);
    idLabel.setColour (juce::Label::textColourId, juce::Colour (0xffaaaaaa));
    idLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (idLabel);

    unitLabel.setText (parameter.getLabel(), juce::dontSendNotification);
    addAndMakeVisible (unitLabel);

    // Only tqfx nodes have save flags, so any other processor gives null here.
    auto* node = dynamic_cast<tqfx::Processor*> (processor);

    if (node != nullptr && ! isMeterCategory (parameter.getCategory()))
    {
        // Refers the toggle to the node's save flag Value, so clicking it changes the flag, and a
        // change to the flag updates the toggle.
        saveToggle.getToggleStateValue().referTo (node->getParameterSaveFlag (parameter.getParameterIndex()));
        addAndMakeVisible (saveToggle);
    }
    else
    {
        // Kept as a hidden child, so resized lays out the same columns whether the toggle shows or
        // not.
        addChildComponent (saveToggle);
    }
}

void ParameterComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto top = juce::jmin (h, 15);
    nameLabel.setBounds (0, 0, w, top);
    // Both labels fill the same strip: the name is drawn at the left and the ID at the right.
    idLabel.setBounds (0, 0, w, top);

    const auto t = juce::jmin (w, 22);
    saveToggle.setBounds (w - t, top, t, h - top);

    const auto u = juce::jmin (w - t, 50);
    unitLabel.setBounds (w - t - u, top, u, h - top);

    // At 300 by 40: top 15, toggle at x 278 and 22 wide, unit at 228 and 50 wide, and the editor
    // gets (0, 15, 228, 25).
    layoutEditor ({ 0, top, w - t - u, h - top });
}

bool ParameterComponent::isMeterCategory (juce::AudioProcessorParameter::Category category) noexcept
{
    // JUCE groups its meter categories under 2 << 16, which is the bit this mask tests.
    return ((int) category & 0x20000) != 0;
}

// Step i sits i intervals above the range's start, so that a range that does not start at 0 or
// steps by other than 1 still gets one button per distinct value.
static float stepSize (const juce::NormalisableRange<float>& range)
{
    return range.interval > 0.0f ? range.interval : 1.0f;
}

float ParameterComponent::stepValue (const juce::RangedAudioParameter& parameter, int step)
{
    const auto& range = parameter.getNormalisableRange();
    // Range 1 to 5 with interval 2: step 1 is 1 + 1 * 2 = 3, snapped to the range's legal values.
    const auto plain = range.snapToLegalValue (range.start + (float) step * stepSize (range));
    const auto value = parameter.convertTo0to1 (plain);
    return std::isfinite (value) ? value : 0.0f; // an empty range has one value and no proportions
}

juce::String ParameterComponent::stepText (const juce::RangedAudioParameter& parameter, int step)
{
    return parameter.getText (stepValue (parameter, step), 1000);
}

int ParameterComponent::currentStep (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();

    // An empty range has only step 0.
    if (! (range.start < range.end))
        return 0; // the one value an empty range has

    const auto v = parameter.getValue();

    // -1 matches no step, so no button lights.
    if (! std::isfinite (v))
        return -1;

    const auto plain = range.snapToLegalValue (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
    // Range 0 to 10 with interval 2 and value 0.6: plain is 6, step 6 / 2 = 3.
    const auto step = (plain - range.start) / stepSize (range);
    return std::isfinite (step) ? juce::roundToInt (step) : -1;
}
} // namespace ParameterTreeItems
