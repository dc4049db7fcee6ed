#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tqfx
{
/** The error look of a node view whose node cannot be drawn: dark red with a white notice. */
void drawInvalidValues (juce::Graphics& g, juce::Rectangle<int> area);

/** v clamped to 0..1, with anything that is not a number read as 0. */
float clampProportion (float v) noexcept;
} // namespace tqfx
