#pragma once

// Renders of editor components and their comparison with sprite frames. Link the object library
// qelo_test_snapshot; renders go to <build>/renders for a person to look at.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qelo::test
{
/** The component and its children as they paint themselves, at the scale (2 gives two image
    pixels per component pixel and makes the component draw its "@2x" images). */
juce::Image renderComponent (juce::Component& component, float scale);

/** Saves the image as <build>/renders/<name>.png and returns the file. */
juce::File saveRender (const juce::Image& image, const juce::String& name);

/** One frame of a sprite sheet, cut straight from the PNG file: the picture a render must show,
    independent of the code under test. Invalid when the file does not decode. */
juce::Image loadSheetFrame (const juce::File& png, int columns, int rows, int column, int row);

/** A product's artwork file as the build generated it, e.g. artworkFile ("tone", "trim@2x.png"). */
juce::File artworkFile (const juce::String& product, const juce::String& fileName);

/** Each premultiplied channel of the region of the render (image pixels) within tolerance of the
    expected image, which must have the region's size. Reports the first pixel that differs. */
testing::AssertionResult regionMatches (const juce::Image& render, juce::Rectangle<int> region,
                                        const juce::Image& expected, int tolerance = 1);

/** As above, with a tolerance of its own for each pixel (x, y within the region). */
testing::AssertionResult regionMatches (const juce::Image& render, juce::Rectangle<int> region,
                                        const juce::Image& expected, const std::function<int (int x, int y)>& toleranceAt);

/** Every pixel of the region has this (premultiplied) colour, within tolerance per channel. */
testing::AssertionResult regionIsColour (const juce::Image& render, juce::Rectangle<int> region,
                                         juce::Colour colour, int tolerance = 0);
} // namespace qelo::test
