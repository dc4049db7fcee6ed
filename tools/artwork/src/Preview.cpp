/*
 * Paints a preview of a product's editor into an image by placing frames, cut from the rendered
 * sprite sheets, at fixed editor positions. It also sketches the views the editor draws in code.
 * Canvas owns the output image and a Graphics on it, scaled so that every position is given in
 * base editor pixels, while frames come from the base or "@2x" sheet to match the scale. compose
 * picks the tone or rider layout. Each layout draws strictly in call order, so later frames cover
 * earlier ones, and an unknown image name throws runtime_error.
 */
#include "Preview.h"
#include "RiderGeometry.h"
#include "Theme.h"
#include "ToneGeometry.h"

#include <cmath>
#include <stdexcept>

namespace Preview
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Holds references to the sheets, manifest and typography, so all three must outlive it. Its image
// starts transparent at w x h times the scale.
class Canvas
{
public:
    Canvas (const Sheets& s, const Manifest& m, const Typography& t, int w, int h, int scale)
        : sheets (s)
        , manifest (m)
        , type (t)
        , image (juce::Image::ARGB, w * scale, h * scale, true, juce::SoftwareImageType())
        , g (image)
        , s (scale)
    {
        // Every later coordinate is in base pixels: at scale 2, a frame placed at (10, 20) lands
        // at (20, 40) in the image.
        g.addTransform (juce::AffineTransform::scale ((float) scale));
    }

    /** Draws frame (column, row) of a sprite with its top-left at (x, y). */
    void frame (const juce::String& name, float x, float y, int column = 0, int row = 0, float alpha = 1.0f)
    {
        // The area is the frame's base size from the manifest. For example, a 4-column sprite 100
        // wide gives frames 25 wide, whatever the sheet's own pixel size.
        frameInto (name, { x, y, (float) spec (name).frameWidth(), (float) spec (name).frameHeight() }, column, row, alpha);
    }

    /** Draws a frame stretched into an area, as the components that paint sprites do. */
    void frameInto (const juce::String& name, juce::Rectangle<float> area, int column = 0, int row = 0, float alpha = 1.0f)
    {
        auto& sp = spec (name);
        // Sheet [0] serves scale 1 and [1] every other scale; at() throws std::out_of_range if the
        // name has no rendered sheet.
        auto& sheet = sheets.at (name)[s == 1 ? 0 : 1];
        // The cut size comes from the chosen sheet, not the manifest. On a @2x sheet the cut is
        // twice the base size, and stretchToFit squeezes it into the base-unit area, which the
        // scale transform then enlarges again.
        const int fw = sheet.getWidth() / sp.columns, fh = sheet.getHeight() / sp.rows;
        auto cut = sheet.getClippedImage ({ column * fw, row * fh, fw, fh });

        // The saved state restores opacity afterwards, so an alpha below 1 does not carry over
        // into later drawing.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (alpha);
        g.drawImage (cut, area, juce::RectanglePlacement::stretchToFit);
    }

    juce::Graphics& graphics() { return g; }
    const Typography& typography() { return type; }
    juce::Image result() { return image; }

private:
    const ImageSpec& spec (const juce::String& name)
    {
        auto* sp = manifest.find (name);
        if (sp == nullptr)
            throw std::runtime_error ("preview names an unknown image: " + name.toStdString());
        return *sp;
    }

    const Sheets& sheets;
    const Manifest& manifest;
    const Typography& type;
    // image is declared before g, so it is constructed first and g can be built on it.
    juce::Image image;
    juce::Graphics g;
    int s;
};

// Clamps to 0..1 and maps to one of 128 sprite rows or columns: 0.4 gives 50.8, rounded to 51, and
// 1.5 clamps to 127.
int frameFor (float value) { return juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * 127.0f); }

// Text as the editors' code draws it: a JUCE point height on the embedded faces.
juce::Font pointFont (const Typography& type, Typography::Face face, float points, float kerning = 0.0f)
{
    // Inter's height-to-points factor is its ascent over its full height
    auto font = type.font (face, 1.0f);
    // Dividing by the factor makes 16 points ask for a font height of about 19.99.
    font.setHeight (points / (2728.0f / 3408.0f));
    font.setExtraKerningFactor (kerning);
    return font;
}

void presetName (Canvas& c, juce::Rectangle<float> bounds)
{
    auto font = pointFont (c.typography(), Typography::regular, 16.0f);
    juce::GlyphArrangement glyphs;
    // The baseline puts the ascent vertically centred in bounds, raised by 2 pixels, and the text
    // starts 12 pixels in. Text wider than the width less 32 is cut short with an ellipsis.
    glyphs.addCurtailedLineOfText (font, "Default", bounds.getX() + 12.0f, bounds.getY() + (font.getAscent() + bounds.getHeight()) / 2.0f - 2.0f,
                                   bounds.getWidth() - 32.0f, true);
    c.graphics().setColour (juce::Colour (0xffa3a6b5));
    glyphs.draw (c.graphics());
}

//==============================================================================
float bell (float octaves, float width) { return std::exp (-0.5f * octaves * octaves / (width * width)); }

// Draws the analyser spectrum and the equaliser curve in the equaliser view's own coordinates.
// Drawing is clipped to the view's rounded inner area and to all but its bottom 21 pixels.
void toneViews (Canvas& c, const float gains[3], const float freqs[3])
{
    using namespace ToneGeometry;
    auto& g = c.graphics();
    const float w = eqViewWidth, h = eqViewHeight;
    // The scale is 19/6 pixels per dB, with 0 dB 51 pixels from the top. topDb is about 16.1, and
    // yFor(0) = (1 - (h - 51) / h) * h = 51.
    const float topDb = 51.0f / (19.0f / 6.0f), bottomDb = -(h - 51.0f) / (19.0f / 6.0f);

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (eqViewX, eqViewY));
    juce::Path clip;
    clip.addRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 6.0f);
    g.reduceClipRegion (clip);
    g.reduceClipRegion (0, 0, (int) w, (int) h - 21);

    auto yFor = [&] (float db)
    { return (1.0f - (juce::jlimit (bottomDb, topDb, db) - bottomDb) / (topDb - bottomDb)) * h; };
    const float centres[3] = { 99.0f, 173.0f, 248.0f };

    // a sketch of a voice spectrum, as the analyser draws it
    juce::Path spectrum;
    for (int x = 0; x <= (int) w; x += 3)
    {
        auto octave = (float) x / w * 10.0f;
        auto db = -30.0f + 14.0f * bell (octave - 3.3f, 1.5f) - 2.2f * octave + 3.0f * std::sin ((float) x * 0.37f) * std::cos ((float) x * 0.11f);
        // Shifted 18 pixels down, below the level the same dB would take on the equaliser scale.
        auto y = yFor (db) + 18.0f;
        if (x == 0)
            spectrum.startNewSubPath ((float) x, y);
        else
            spectrum.lineTo ((float) x, y);
    }
    g.setColour (juce::Colour (0xff4a4d61));
    g.strokePath (spectrum, juce::PathStrokeType (1.0f));

    // equaliser curve with the view's own colours
    auto curveAt = [&] (float x)
    {
        float db = 0.0f;
        for (int i = 0; i < 3; ++i)
            db += 12.0f * gains[i] * bell ((x - (centres[i] + freqs[i] * 30.0f)) / (w / 10.0f), i == 1 ? 0.9f : 1.3f);
        return db;
    };

    juce::Path curve;
    for (int x = 0; x <= (int) w; ++x)
    {
        const auto db = curveAt ((float) x);
        if (x == 0)
            curve.startNewSubPath ((float) x, yFor (db));
        else
            curve.lineTo ((float) x, yFor (db));
    }

    // The fill closes the curve along the 0 dB line, so both cuts and boosts are shaded towards
    // it.
    auto fill = curve;
    fill.lineTo (w, yFor (0.0f));
    fill.lineTo (0.0f, yFor (0.0f));
    fill.closeSubPath();
    g.setColour (juce::Colour (0x3341a4ff));
    g.fillPath (fill);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff508bff), 0.0f, 0.0f, juce::Colour (0xff41f4ff), w, 0.0f, false));
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colour (0xff44c7ff));
    for (int i = 0; i < 3; ++i)
    {
        auto px = centres[i] + freqs[i] * 30.0f;
        // Each dot sits on the summed curve at its band's position, not on that band's own peak.
        auto py = yFor (curveAt (px));
        g.fillEllipse (px - 2.0f, py - 2.0f, 4.0f, 4.0f);
    }
}

juce::Image composeTone (const Sheets& sheets, const Manifest& manifest, const Typography& type, int scale)
{
    using namespace ToneGeometry;
    Canvas c (sheets, manifest, type, 420, 625, scale);
    auto& g = c.graphics();

    // Fixed sample settings; the curve and the slider frames below are all derived from these
    // values.
    const float gains[3] = { 0.30f, -0.20f, 0.45f };
    const float freqs[3] = { -0.2f, 0.3f, 0.1f };
    const float air = 0.4f, hpf = 0.18f, lpf = 0.78f;

    // Drawing order is stacking order, from the background first to the glare last.
    c.frame ("background", 0, 0);
    c.frame ("tone-glow", 154, 65);
    c.frame ("air-glow", 153, 229, 0, 0, 0.8f * air);
    c.frame ("plugin-logo", 1, 8, 0, 0);
    c.frame ("undo-button", 110, 13, 0, 0);
    c.frame ("redo-button", 133, 13, 0, 3);
    presetName (c, { 170, 13, 101, 34 });
    c.frame ("save-button", 275, 13, 0, 1);
    c.frame ("tooltip-button", 327, 13, 0, 3);
    c.frame ("bypass-button", 374, 13, 0, 3);
    // Both trims show row 64 of 0..127, alongside the "0.0 dB" texts drawn next.
    c.frame ("trim", 16, 168, 0, 64);
    c.frame ("trim", 379, 168, 0, 64);

    auto gainFont = pointFont (type, Typography::medium, 9.0f);
    g.setFont (gainFont);
    g.setColour (juce::Colour (0xffa3a6b5).withAlpha (0.6f));
    g.drawText ("0.0 dB", juce::Rectangle<float> (13, 193, 31, 10), juce::Justification::centredTop, false);
    g.drawText ("0.0 dB", juce::Rectangle<float> (376, 193, 31, 10), juce::Justification::centredTop, false);

    c.frame ("trim-meter", 52, 168, 0, 92);
    c.frame ("trim-meter", 58, 168, 0, 86);
    c.frame ("trim-meter", 349, 168, 0, 97);
    c.frame ("trim-meter", 355, 168, 0, 90);
    c.frame ("prev-mode", 40, 111);
    c.frame ("next-mode", 371, 111);

    // the selector row is centred on the first selector's place, 6 pixels apart
    for (int i = 0; i < 5; ++i)
        c.frame ("mode-selector", (float) (2 + 208 - (4 + 4 * 10) / 2 + i * 10), 196, 0, i == 0 ? 0 : 1);

    c.frame ("in-label", 58, 194);
    c.frame ("out-label", 349, 194);
    c.frame ("tone-icon-1", 124, 46);
    c.frame ("tone-label-1", 182, 175);

    toneViews (c, gains, freqs);
    c.frame ("analyzer-button", 42, 326);

    for (int i = 0; i < 3; ++i)
        c.frame ("eq-slider", 66.0f + 81.0f * (float) i, 366, 0, frameFor (0.5f + 0.5f * gains[i]));
    c.frame ("air-slider", 309, 366, 0, frameFor (air));
    c.frame ("hpf-slider", hpfSliderX, filterSliderY, 0, frameFor (hpf));
    // This sprite counts the other way: 0.78 gives 99, so frame 28 is shown.
    c.frame ("lpf-slider", lpfSliderX, filterSliderY, 0, 127 - frameFor (lpf));
    c.frame ("glare", glareX, glareY);
    return c.result();
}

//==============================================================================
float decibels (float gain) { return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f; }

// Sketches a stretch of level history and the gain riding it inside the display, at 6 pixels per
// dB with 0 dB at y 59.
void riderHistory (Canvas& c, float targetY)
{
    using namespace RiderGeometry;
    auto& g = c.graphics();
    const float w = displayBounds().getWidth(), h = displayBounds().getHeight();

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (displayBounds().getX(), displayBounds().getY()));
    g.reduceClipRegion (0, 0, (int) w, (int) h);

    // a few phrases of a voice: the peak level and the gain that rides it
    juce::Path level, gain;
    for (int x = 0; x <= (int) w; x += 2)
    {
        auto t = (float) x;
        auto phrase = std::abs (std::sin (t * 0.021f)) * (0.6f + 0.4f * std::sin (t * 0.0063f + 1.0f));
        auto syllables = 0.55f + 0.45f * std::abs (std::sin (t * 0.13f) * std::sin (t * 0.047f + 0.4f));
        // Quiet stretches drop to -48 dB, leaving gaps between phrases.
        auto db = phrase < 0.12f ? -48.0f : -30.0f + 26.0f * phrase * syllables;
        // The gain pushes the level towards -12 dB at 0.35 dB per dB of difference, limited to ±6.
        // At -20 dB it rides up 2.8 dB; at -48 dB it would be 12.6 and stops at +6.
        auto ride = juce::jlimit (-6.0f, 6.0f, 0.35f * (-12.0f - db));
        auto ly = 59.0f - 6.0f * db;
        // Gain is drawn around the middle of the display at 6 pixels per dB, moving up for a
        // boost.
        auto gy = h * 0.5f - 6.0f * ride;

        if (x == 0)
        {
            level.startNewSubPath (t, ly);
            gain.startNewSubPath (t, gy);
        }
        else
        {
            level.lineTo (t, ly);
            gain.lineTo (t, gy);
        }
    }

    auto area = level;
    area.lineTo (w, h);
    area.lineTo (0.0f, h);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x471d92ff), 0.0f, 0.0f, juce::Colour (0x2b1a91ff), 0.0f, h, false));
    g.fillPath (area);
    g.setColour (juce::Colour (0x4c43a0e3));
    g.strokePath (level, juce::PathStrokeType (1.0f));

    // A horizontal gradient from transparent at the left, through partly opaque in the middle, to
    // opaque at the right edge.
    juce::ColourGradient gainFill (juce::Colour (0xff41f4ff), w, 0.0f, juce::Colour (0x00508bff), 0.0f, 0.0f, false);
    gainFill.addColour (0.5, juce::Colour (0xc0508bff));
    g.setGradientFill (gainFill);
    // Moves the gain's rest line from h/2 to targetY.
    gain.applyTransform (juce::AffineTransform::translation (0.0f, targetY - h * 0.5f));
    g.strokePath (gain, juce::PathStrokeType (3.0f));
}

juce::Image composeRider (const Sheets& sheets, const Manifest& manifest, const Typography& type, int scale)
{
    using namespace RiderGeometry;
    Canvas c (sheets, manifest, type, 790, 434, scale);
    auto& g = c.graphics();

    c.frame ("background", 0, 0);
    c.frame ("plugin-logo", 15, 10);
    c.frame ("undo-button", 142, 11, 0, 0);
    c.frame ("redo-button", 174, 11, 0, 3);
    presetName (c, { 258, 11, 163, 32 });
    c.frame ("prev-preset-button", 420, 11);
    c.frame ("next-preset-button", 451, 11);
    c.frame ("save-button", 494, 11, 0, 1);
    c.frame ("tooltip-button", 662, 11, 0, 3);
    c.frame ("bypass-button", 706, 11, 0, 3);
    c.frame ("knob", 668, 81, 0, 64);
    c.frame ("knob", 668, 232, 0, 64);
    c.frame ("ombrel-meter", 34, 83, frameFor (0.62f), 0);
    c.frame ("ombrel-meter", 59, 83, frameFor (0.57f), 0);

    // target -12 dB, minimum -6 dB, maximum +6 dB
    const float yT = std::round (59.0f - 6.0f * decibels (0.25119f));
    const float yMin = std::round (yT - 6.0f * decibels (0.50119f));
    const float yMax = std::round (yT - 6.0f * decibels (1.9953f));

    // display: history, then its part of the three lines
    riderHistory (c, displayBounds().getY() + yT);
    {
        // the display redraws the background under its left 75 pixels, fading out to the right
        const auto d = displayBounds().toNearestInt();
        // f scales pixel offsets and sizes to the sheet chosen for this scale, so the strip is 75
        // base pixels wide in either case.
        const int f = scale;
        juce::Image strip (juce::Image::ARGB, 75 * f, d.getHeight() * f, true);
        {
            juce::Graphics sg (strip);
            // Drawing the background at minus the display's origin puts the display's patch of it
            // at the strip's top-left.
            sg.drawImageAt (sheets.at ("background")[scale == 1 ? 0 : 1], -d.getX() * f, -d.getY() * f);
        }
        juce::Image::BitmapData px (strip, juce::Image::BitmapData::readWrite);
        // Columns from 14 base pixels onwards fade linearly towards transparent at 75. At scale 2,
        // x = 89 gives 1 - 61 / 122 = 0.5 of its alpha.
        for (int x = 14 * f; x < 75 * f; ++x)
            for (int y = 0; y < strip.getHeight(); ++y)
                px.setPixelColour (x, y, px.getPixelColour (x, y).withMultipliedAlpha (1.0f - (float) (x - 14 * f) / (float) (61 * f)));
        // Drawn after the history, so it covers the history's left end. The strip's scaled pixels
        // go back into 75 base pixels.
        g.drawImage (strip, displayBounds().withWidth (75.0f));
    }

    const float sx = slidersBounds().getX(), sy = slidersBounds().getY();
    auto line = [&] (const char* name, float y)
    {
        // Each line is a sprite frame stretched to 628 x 1 at the given offset below the sliders'
        // top.
        c.frameInto (name, { sx, sy + y, 628.0f, 1.0f });
    };
    line ("target-line", yT);
    line ("min-max-line", yMin);
    line ("min-max-line", yMax);

    // handle strip: bars, handles and their values
    const juce::Rectangle<float> target (sx + 6, sy + yT - 8, 67, 16), minH (sx + 13, sy + yMin + 1, 53, 18), maxH (sx + 13, sy + yMax - 18, 53, 18);
    g.setColour (Palette::rangeViolet);
    // Connector bars run from the maximum handle's bottom to the target's top, and from the
    // target's bottom to the minimum's top.
    g.drawLine (maxH.getCentreX(), maxH.getBottom(), target.getCentreX(), target.getY(), 3.0f);
    g.drawLine (target.getCentreX(), target.getBottom(), minH.getCentreX(), minH.getY(), 3.0f);
    // The handle painters draw their bodies about 7 pixels in from the frame, so expanding by 7 on
    // each side lines the body up with these rectangles. A 53 x 18 handle becomes a 67 x 32 frame.
    c.frameInto ("target-handle", target.expanded (7.0f));
    c.frameInto ("min-handle", minH.expanded (7.0f));
    c.frameInto ("max-handle", maxH.expanded (7.0f));

    g.setFont (pointFont (type, Typography::medium, 10.0f, 0.05f));
    g.setColour (Palette::targetYellow);
    g.drawText ("-12.0 dB", target.translated (0, 1), juce::Justification::centred, true);
    g.setColour (Palette::rangeViolet);
    g.drawText ("-6.0", minH, juce::Justification::centred, true);
    g.drawText ("+6.0", maxH, juce::Justification::centred, true);

    c.frame ("sensitivity-label", 532, 77);
    g.setFont (pointFont (type, Typography::medium, 11.0f));
    g.setColour (juce::Colour (0x99ffffff));
    g.drawText ("50%", juce::Rectangle<float> (610, 77, 30, 19), juce::Justification (34), false);

    c.frame ("glare", 14, 76);
    return c.result();
}
} // namespace

juce::Image compose (const juce::String& product, const Sheets& sheets, const Manifest& manifest,
                     const Typography& type, int scale)
{
    // Any product other than "tone" gets the rider layout.
    return product == "tone" ? composeTone (sheets, manifest, type, scale)
                             : composeRider (sheets, manifest, type, scale);
}
} // namespace Preview
