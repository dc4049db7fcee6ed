/*
 * The error look and proportion clamping that the node views share.
 */
#include "InvalidValuesLook.h"

namespace tqfx
{
void drawInvalidValues (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xff8b0000));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.drawText ("Invalid parameter values!", area, juce::Justification::centred, true);
}

float clampProportion (float v) noexcept
{
    // Both comparisons fail for NaN, so NaN falls to the last branch and becomes 0.
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}
} // namespace tqfx
