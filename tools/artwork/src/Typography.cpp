/*
 * Loads the five Inter faces from font files, then builds fonts sized by cap height and uses them
 * to measure, place, wrap and shrink single lines of text. Every drawing method measures with
 * width first and justifies by moving the start x itself; drawLine turns an area into a baseline
 * and hands the text to drawOnBaseline with left justification. wrap and fitCapHeight also measure
 * through width, so its tracking correction reaches all of them.
 */
#include "Typography.h"

#include <stdexcept>

Typography::Typography (const juce::File& fontFolder)
{
    // The order must match the Face enum, because faces is indexed by (int) face.
    const char* names[] = { "Bold", "SemiBold", "Medium", "MediumItalic", "Regular" };

    for (int i = 0; i < 5; ++i)
    {
        auto file = fontFolder.getChildFile (juce::String ("Inter-") + names[i] + ".otf");
        juce::MemoryBlock data;

        // A file that cannot be read, or is under four bytes, stops construction with an exception
        // naming its path.
        if (! file.loadFileAsData (data) || data.getSize() < 4)
            throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

        faces[i] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        // A null typeface means the file's data could not be turned into a font.
        if (faces[i] == nullptr)
            throw std::runtime_error ("cannot load " + file.getFullPathName().toStdString());
    }
}

juce::Font Typography::font (Face face, float capHeight, float tracking) const
{
    juce::Font f (faces[(int) face]);
    // JUCE sizes a font by its full height, so the cap height is divided by the ratio: a cap
    // height of 7 gives a font height of about 11.65.
    f.setHeight (capHeight / capHeightRatio);
    // Tracking is a fraction of the font height added after every glyph.
    f.setExtraKerningFactor (tracking);
    return f;
}

float Typography::width (const juce::String& text, Face face, float capHeight, float tracking) const
{
    // The measured width includes tracking after the last glyph too, so one tracking step is taken
    // off: tracking 0.12 at height 12.5 removes 1.5 pixels. Empty text measures as zero.
    auto f = font (face, capHeight, tracking);
    // trailing tracking after the last glyph does not count
    return f.getStringWidthFloat (text) - (text.isEmpty() ? 0.0f : tracking * f.getHeight());
}

float Typography::drawOnBaseline (juce::Graphics& g, const juce::String& text, float x, float baseline,
                                  Face face, float capHeight, juce::Colour colour,
                                  juce::Justification justification, float tracking) const
{
    auto w = width (text, face, capHeight, tracking);

    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x -= w * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x -= w;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font (face, capHeight, tracking), text, x, baseline);
    g.setColour (colour);
    glyphs.draw (g);
    return w;
}

juce::Rectangle<float> Typography::drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                             Face face, float capHeight, juce::Colour colour,
                                             juce::Justification justification, float tracking) const
{
    auto w = width (text, face, capHeight, tracking);
    // Capitals sit half a cap height either side of the area's centre: centre 20 and cap 7 give
    // baseline 23.5, capitals from 16.5 to 23.5.
    auto baseline = area.getCentreY() + capHeight * 0.5f;
    float x = area.getX();

    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - w * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - w;

    // x is already justified, so the text is drawn left-aligned from it.
    drawOnBaseline (g, text, x, baseline, face, capHeight, colour, juce::Justification::left, tracking);
    // The bounds cover the capitals only, not descenders.
    return { x, baseline - capHeight, w, capHeight };
}

juce::StringArray Typography::wrap (const juce::String& text, Face face, float capHeight, float maxWidth) const
{
    juce::StringArray lines;

    for (auto& paragraph : juce::StringArray::fromLines (text))
    {
        auto words = juce::StringArray::fromTokens (paragraph, " ", "");
        juce::String line;

        for (auto& word : words)
        {
            auto candidate = line.isEmpty() ? word : line + " " + word;

            // A word is moved down only when the line already holds something, so a single word
            // wider than maxWidth stays alone on an over-wide line. Widths here are measured
            // without tracking.
            if (line.isNotEmpty() && width (candidate, face, capHeight) > maxWidth)
            {
                lines.add (line);
                line = word;
            }
            else
            {
                line = candidate;
            }
        }

        // Each paragraph ends with its last line, so an empty paragraph adds an empty line.
        lines.add (line);
    }

    return lines;
}

float Typography::fitCapHeight (const juce::String& text, Face face, float capHeight, float maxWidth, float tracking) const
{
    auto w = width (text, face, capHeight, tracking);
    // The size shrinks in proportion to the overflow: width 120 at cap 7.5 into 96 gives 6.0.
    return w <= maxWidth ? capHeight : capHeight * maxWidth / w;
}
