#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editors' typeface in its five faces, loaded from the embedded font files, and the
    few ways the artwork sets text with it. Sizes are cap heights in base pixels, which
    is what lines text up with the drawn shapes. */
class Typography
{
public:
    enum Face
    {
        bold,
        semiBold,
        medium,
        mediumItalic,
        regular
    };

    /** Loads Inter-<Face>.otf from the folder; throws std::runtime_error when one is missing. */
    explicit Typography (const juce::File& fontFolder);

    juce::Font font (Face face, float capHeight, float tracking = 0.0f) const;

    /** One line whose capitals are centred vertically in the area, placed by the
        justification's horizontal flags. Returns the bounds of the text. */
    juce::Rectangle<float> drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                     Face face, float capHeight, juce::Colour colour,
                                     juce::Justification justification = juce::Justification::centred,
                                     float tracking = 0.0f) const;

    /** One line on a given baseline; returns its width. */
    float drawOnBaseline (juce::Graphics& g, const juce::String& text, float x, float baseline,
                          Face face, float capHeight, juce::Colour colour,
                          juce::Justification justification = juce::Justification::left,
                          float tracking = 0.0f) const;

    float width (const juce::String& text, Face face, float capHeight, float tracking = 0.0f) const;

    /** Words wrapped into lines no wider than maxWidth. */
    juce::StringArray wrap (const juce::String& text, Face face, float capHeight, float maxWidth) const;

    /** The largest cap height up to capHeight at which the text fits the width. */
    float fitCapHeight (const juce::String& text, Face face, float capHeight, float maxWidth, float tracking = 0.0f) const;

    static constexpr float capHeightRatio = 2048.0f / 3408.0f; // cap height of Inter over its JUCE font height

private:
    juce::Typeface::Ptr faces[5];
};
