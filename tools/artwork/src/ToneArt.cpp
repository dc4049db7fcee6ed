/*
 * Builds the tone plug-in's artwork. makeToneArt fills an ArtSet with named Painters. It adds the
 * shared pieces through CommonArt::add, then the background, credit screen, buttons, knobs,
 * sliders, mode icons and tooltips. Many painters take their state from the frame: the row gives a
 * value in 128 steps (row / 127) or a button look, and the column often picks the on or off look.
 * The file-local helpers draw the larger pieces, with positions from ToneGeometry. Painters that
 * capture the Typography hold it by reference, so it must outlive the returned set.
 */
#include "Art.h"
#include "ToneGeometry.h"
#include "Widgets.h"

using namespace Widgets;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

//==============================================================================
// Mode pictograms, drawn as strokes in a 60 x 60 box.
juce::Path modeGlyph (int mode)
{
    juce::Path p;

    // Every sub-path is stroked, not filled, by the caller, which shifts the 60 x 60 box onto the
    // icon's centre. Modes 0 to 3 each pick a picture, and any other value draws the SHAPER curve.
    switch (mode)
    {
        case 0: // MODERN: a studio condenser microphone
            // The capsule is 18 wide with 9-pixel corners, so its top and bottom are fully round.
            // Three grille bars cross it.
            p.addRoundedRectangle (21.0f, 4.0f, 18.0f, 30.0f, 9.0f);
            for (float y : { 13.0f, 18.0f, 23.0f })
            {
                p.startNewSubPath (24.5f, y);
                p.lineTo (35.5f, y);
            }
            // JUCE arc angles run clockwise from 12 o'clock, so 0.5 pi to 1.5 pi sweeps from 3
            // o'clock through 6 to 9. This draws a cradle under the capsule whose lowest point, 24
            // + 15 = 39, is where the stand begins.
            p.addCentredArc (30.0f, 24.0f, 15.0f, 15.0f, 0.0f, 0.5f * pi, 1.5f * pi, true);
            p.startNewSubPath (30.0f, 39.0f);
            p.lineTo (30.0f, 52.0f);
            p.startNewSubPath (21.0f, 52.0f);
            p.lineTo (39.0f, 52.0f);
            break;

        case 1: // CLEAR: a cut gem with a glint
            // This is the gem's outline: from the left edge of the girdle up to the table, across,
            // and down to the point at (30, 50).
            p.startNewSubPath (12.0f, 22.0f);
            p.lineTo (20.0f, 11.0f);
            p.lineTo (40.0f, 11.0f);
            p.lineTo (48.0f, 22.0f);
            p.lineTo (30.0f, 50.0f);
            p.closeSubPath();
            // The girdle line comes next, then the crown facets zig-zagging between the table and
            // the girdle.
            p.startNewSubPath (12.0f, 22.0f);
            p.lineTo (48.0f, 22.0f);
            p.startNewSubPath (20.0f, 11.0f);
            p.lineTo (25.0f, 22.0f);
            p.lineTo (30.0f, 11.0f);
            p.lineTo (35.0f, 22.0f);
            p.lineTo (40.0f, 11.0f);
            // These are the pavilion facets, running from the inner girdle points down to the
            // point.
            p.startNewSubPath (25.0f, 22.0f);
            p.lineTo (30.0f, 50.0f);
            p.lineTo (35.0f, 22.0f);
            // The glint is a small cross centred on (52, 7), above the gem's right corner.
            p.startNewSubPath (52.0f, 3.0f);
            p.lineTo (52.0f, 11.0f);
            p.startNewSubPath (48.0f, 7.0f);
            p.lineTo (56.0f, 7.0f);
            break;

        case 2: // VINTAGE: a valve
            p.startNewSubPath (19.0f, 43.0f);
            p.lineTo (19.0f, 20.0f);
            // The arc continues from (19, 20) instead of starting a new sub-path. The sweep from
            // -0.5 pi to 0.5 pi passes 12 o'clock, so radius 11 around (30, 20) draws the
            // envelope's dome from (19, 20) over (30, 9) to (41, 20).
            p.addCentredArc (30.0f, 20.0f, 11.0f, 11.0f, 0.0f, -0.5f * pi, 0.5f * pi, false);
            p.lineTo (41.0f, 43.0f);
            p.startNewSubPath (16.0f, 43.0f);
            p.lineTo (44.0f, 43.0f);
            // A base sits under the envelope's rim at y 43, with three pins below it at x 24, 30
            // and 36.
            p.addRoundedRectangle (18.0f, 43.0f, 24.0f, 6.0f, 1.5f);
            for (float x : { 24.0f, 30.0f, 36.0f })
            {
                p.startNewSubPath (x, 49.0f);
                p.lineTo (x, 55.0f);
            }
            // A plate inside the envelope, standing on two short leads.
            p.addRoundedRectangle (25.0f, 19.0f, 10.0f, 15.0f, 1.5f);
            p.startNewSubPath (27.0f, 39.0f);
            p.lineTo (27.0f, 34.0f);
            p.startNewSubPath (33.0f, 39.0f);
            p.lineTo (33.0f, 34.0f);
            break;

        case 3: // NYC: a skyline
            // A ground line is drawn first, then three open building outlines stand on it. The
            // middle building steps in twice and ends in a spire whose tip is at (30, 2).
            p.startNewSubPath (3.0f, 52.0f);
            p.lineTo (57.0f, 52.0f);
            p.startNewSubPath (7.0f, 52.0f);
            p.lineTo (7.0f, 36.0f);
            p.lineTo (13.0f, 36.0f);
            p.lineTo (13.0f, 29.0f);
            p.lineTo (19.0f, 29.0f);
            p.lineTo (19.0f, 52.0f);
            p.startNewSubPath (23.0f, 52.0f);
            p.lineTo (23.0f, 23.0f);
            p.lineTo (25.5f, 23.0f);
            p.lineTo (25.5f, 16.0f);
            p.lineTo (28.0f, 16.0f);
            p.lineTo (29.2f, 8.0f);
            p.lineTo (30.0f, 2.0f);
            p.lineTo (30.8f, 8.0f);
            p.lineTo (32.0f, 16.0f);
            p.lineTo (34.5f, 16.0f);
            p.lineTo (34.5f, 23.0f);
            p.lineTo (37.0f, 23.0f);
            p.lineTo (37.0f, 52.0f);
            p.startNewSubPath (41.0f, 52.0f);
            p.lineTo (41.0f, 31.0f);
            p.lineTo (48.0f, 27.0f);
            p.lineTo (48.0f, 39.0f);
            p.lineTo (53.0f, 39.0f);
            p.lineTo (53.0f, 52.0f);
            break;

        default: // SHAPER: a curve with its handles
            p.startNewSubPath (6.0f, 44.0f);
            // The curve's control points lie on the two horizontal handle lines. The dots are
            // centred at the handle ends (24, 44) and (36, 16), and the squares on the curve ends
            // (6, 44) and (54, 16).
            p.cubicTo (26.0f, 44.0f, 34.0f, 16.0f, 54.0f, 16.0f);
            p.startNewSubPath (6.0f, 44.0f);
            p.lineTo (24.0f, 44.0f);
            p.startNewSubPath (54.0f, 16.0f);
            p.lineTo (36.0f, 16.0f);
            p.addEllipse (21.5f, 41.5f, 5.0f, 5.0f);
            p.addEllipse (33.5f, 13.5f, 5.0f, 5.0f);
            p.addRectangle (3.0f, 41.0f, 6.0f, 6.0f);
            p.addRectangle (51.0f, 13.0f, 6.0f, 6.0f);
            break;
    }

    return p;
}

// Indexed by the same mode numbers as modeGlyph, so tone-label-N and tone-icon-N show the same
// mode.
const char* const modeNames[] = { "MODERN", "CLEAR", "VINTAGE", "NYC", "SHAPER" };

//==============================================================================
void drawFrequencyGrid (juce::Graphics& g, const Typography& type)
{
    using namespace ToneGeometry;
    const auto glass = eqGlass();

    {
        // The clip keeps the grid lines inside the rounded glass and out of the label strip below
        // eqCurveBottom. When the saved state ends, the full area comes back for the labels.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (glass.withBottom (eqCurveBottom).toNearestInt());

        for (float f : { 50.0f, 200.0f, 500.0f, 2000.0f, 5000.0f })
        {
            g.setColour (Palette::grid);
            // x is rounded so that each 1-pixel line covers whole pixels instead of blurring
            // across two.
            g.fillRect (juce::Rectangle<float> (std::round (xForFrequency (f)), glass.getY(), 1.0f, eqCurveBottom - glass.getY()));
        }

        // The decade lines are drawn after the minor ones, in the stronger colour, so they stay on
        // top.
        for (float f : { 100.0f, 1000.0f, 10000.0f })
        {
            g.setColour (Palette::gridStrong);
            g.fillRect (juce::Rectangle<float> (std::round (xForFrequency (f)), glass.getY(), 1.0f, eqCurveBottom - glass.getY()));
        }

        for (float db : { -12.0f, -6.0f, 6.0f, 12.0f })
        {
            g.setColour (Palette::grid);
            g.fillRect (juce::Rectangle<float> (glass.getX(), std::round (yForDecibels (db)), glass.getWidth(), 1.0f));
        }

        // The 0 dB line is drawn last and in the brightest grid colour, at its exact, unrounded y.
        g.setColour (Palette::gridStrong.brighter (0.15f));
        g.fillRect (juce::Rectangle<float> (glass.getX(), yForDecibels (0.0f), glass.getWidth(), 1.0f));
    }

    // the label strip under the curve
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (juce::Rectangle<float> (glass.getX() + 1.0f, eqCurveBottom, glass.getWidth() - 2.0f, 1.0f));

    const float baseline = eqCurveBottom + 12.5f;
    // Each label is centred 0.5 to the right of its rounded grid line, which is the middle of that
    // 1-pixel line.
    for (auto [f, label] : { std::pair<float, const char*> { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } })
        type.drawOnBaseline (g, label, std::round (xForFrequency (f)) + 0.5f, baseline, Typography::medium, 6.0f,
                             Palette::textDim, juce::Justification::horizontallyCentred);

    type.drawOnBaseline (g, "Hz", glass.getRight() - 8.0f, baseline, Typography::medium, 5.6f, Palette::textFaint,
                         juce::Justification::right);

    // The gain labels are right-aligned 5 pixels inside the glass, with their baseline 2.5 above
    // the line they name.
    for (auto [db, label] : { std::pair<float, const char*> { 12.0f, "+12" }, { 0.0f, "0" }, { -12.0f, "-12" } })
        type.drawOnBaseline (g, label, glass.getRight() - 5.0f, std::round (yForDecibels (db)) - 2.5f, Typography::medium, 5.6f,
                             Palette::textFaint, juce::Justification::right);
}

void drawBackground (juce::Graphics& g, const Typography& type, const Theme& theme)
{
    using namespace ToneGeometry;
    // This is the whole base editor, 420 x 625. The header and wells are painted over it in order.
    const juce::Rectangle<float> all (0.0f, 0.0f, 420.0f, 625.0f);
    panel (g, all, Palette::backgroundTop, Palette::backgroundBottom);

    // header bar
    panel (g, all.withHeight (headerHeight), Palette::headerTop, Palette::headerBottom);
    // A dark line directly under the header and a faint light line under that give a bevelled
    // edge.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (0.0f, headerHeight, 420.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (0.0f, headerHeight + 1.0f, 420.0f, 1.0f);

    // preset name field, with room on its right for the list caret
    well (g, presetField(), 6.0f, Palette::well);
    // The caret is centred 11 pixels in from the right edge of the preset field, in the room left
    // for it.
    drawIcon (g, Icon::caretDown, juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ presetField().getRight() - 11.0f, presetField().getCentreY() }),
              Palette::textDim, 1.4f);

    // mode display with the trims in its corners
    well (g, modeWell(), 10.0f, Palette::glass);

    for (auto [x, label] : { std::pair<float, const char*> { inputKnobCentreX, "INPUT" }, { outputKnobCentreX, "OUTPUT" } })
        type.drawOnBaseline (g, label, x, trimCaptionBaseline, Typography::semiBold, 5.8f, Palette::textDim,
                             juce::Justification::horizontallyCentred, 0.14f);

    // equaliser screen
    well (g, eqBezel(), 8.0f, Palette::well);
    {
        juce::Path glassPath;
        glassPath.addRoundedRectangle (eqGlass(), 6.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0e12), 0.0f, eqGlass().getY(),
                                                 juce::Colour (0xff08090b), 0.0f, eqGlass().getBottom(), false));
        g.fillPath (glassPath);
    }
    drawFrequencyGrid (g, type);

    // tone faders: groove, scale and caption
    const char* faderNames[] = { "LOW", "MID", "HIGH", "AIR" };
    // Index 0 to 3 runs LOW, MID, HIGH, AIR, the same order faderCentreX uses here.
    for (int i = 0; i < 4; ++i)
    {
        const float cx = faderCentreX (i);
        const auto groove = faderGroove (i);
        // A faint copy one pixel lower peeks out below the dark groove as a lit lip.
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRoundedRectangle (groove.translated (0.0f, 1.0f), 2.0f);
        g.setColour (juce::Colour (0xff0b0c0f));
        g.fillRoundedRectangle (groove, 2.0f);

        // Five ticks mark the values 0, 0.25, 0.5, 0.75 and 1. Each y is rounded and offset by 0.5
        // so the 1-pixel stroke sits on one pixel row. The ticks stand 11 pixels out from the
        // fader's centre on both sides.
        for (int t = 0; t <= 4; ++t)
        {
            const float y = std::round (faderThumbY ((float) t / 4.0f)) + 0.5f;
            // The centre tick is t == 2 (value 0.5). Only the first three faders get it longer and
            // brighter; AIR (i = 3) keeps plain ticks.
            const bool centre = t == 2 && i < 3;
            const float len = centre ? 6.0f : 4.0f;
            g.setColour (centre ? Palette::text.withAlpha (0.7f) : Palette::textFaint);
            g.drawLine (cx - 11.0f - len, y, cx - 11.0f, y, 1.0f);
            g.drawLine (cx + 11.0f, y, cx + 11.0f + len, y, 1.0f);
        }

        type.drawOnBaseline (g, faderNames[i], cx, faderCaptionBaseline, Typography::semiBold, 6.6f, Palette::text,
                             juce::Justification::horizontallyCentred, 0.14f);
    }

    // shared filter track: high-pass from the left, low-pass from the right
    const auto track = filterGroove();
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRoundedRectangle (track.translated (0.0f, 1.0f), 2.0f);
    g.setColour (Palette::groove);
    g.fillRoundedRectangle (track, 2.0f);
    // The HPF caption ends 9 pixels left of the track and LPF starts 9 pixels right of it, each
    // centred vertically on the track.
    type.drawLine (g, "HPF", { 0.0f, track.getCentreY() - 8.0f, track.getX() - 9.0f, 16.0f }, Typography::semiBold, 6.6f,
                   Palette::text, juce::Justification::centredRight, 0.14f);
    type.drawLine (g, "LPF", { track.getRight() + 9.0f, track.getCentreY() - 8.0f, 60.0f, 16.0f }, Typography::semiBold, 6.6f,
                   Palette::text, juce::Justification::centredLeft, 0.14f);

    // maker's line
    type.drawOnBaseline (g, "VELMAR AUDIO", 210.0f, 611.0f, Typography::semiBold, 5.0f, Palette::textFaint,
                         juce::Justification::horizontallyCentred, 0.4f);
    // The background uses only the shared palette; ignoreUnused silences the unused-parameter
    // warning for theme.
    juce::ignoreUnused (theme);
}

void drawCreditScreen (juce::Graphics& g, const Typography& type, const Theme& theme)
{
    const juce::Rectangle<float> all (0.0f, 0.0f, 420.0f, 625.0f);
    panel (g, all, juce::Colour (0xff1a1b20), juce::Colour (0xff0f1013));

    // soft light behind the logo
    g.setGradientFill (juce::ColourGradient (theme.accent.withAlpha (0.10f), 210.0f, 140.0f,
                                             theme.accent.withAlpha (0.0f), 210.0f, 330.0f, true));
    // A radial glow centred on (210, 140) fades to nothing at radius 190, which is y 330, behind
    // the logo.
    g.fillRect (all);

    type.drawOnBaseline (g, "INTERFACE SIZE", 210.0f, 54.0f, Typography::semiBold, 5.2f, Palette::textFaint,
                         juce::Justification::horizontallyCentred, 0.35f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (40.0f, 70.0f, 340.0f, 1.0f);

    logoMark (g, { 210.0f, 128.0f }, 30.0f, theme.accent, Palette::textBright);
    type.drawOnBaseline (g, "QELO", 210.0f, 200.0f, Typography::bold, 19.0f, Palette::textBright,
                         juce::Justification::horizontallyCentred, 0.1f);
    type.drawOnBaseline (g, "TONE", 211.0f, 222.0f, Typography::semiBold, 8.0f, theme.accent,
                         juce::Justification::horizontallyCentred, 0.6f);

    // the version label is drawn by the editor between y 241 and 273
    type.drawOnBaseline (g, "Vocal tone shaper", 210.0f, 300.0f, Typography::regular, 7.0f, Palette::text,
                         juce::Justification::horizontallyCentred);
    type.drawOnBaseline (g, "VELMAR AUDIO", 210.0f, 470.0f, Typography::semiBold, 6.0f, Palette::textDim,
                         juce::Justification::horizontallyCentred, 0.45f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (40.0f, 502.0f, 340.0f, 1.0f);
}

Painter creditLink (const Typography& type, const Theme& theme, Icon icon, juce::StringArray lines)
{
    // type is captured by reference, so it must outlive the painter. theme, icon and lines are
    // copies, so the painter keeps working after the caller's values are gone.
    return [&type, theme, icon, lines] (juce::Graphics& g, const Frame& f)
    {
        // The row sets the look. over brightens both text and icon; down dims the text and uses a
        // deepened accent for the icon.
        auto look = lookForRow (f.row);
        auto ink = look == Look::over ? Palette::textBright : (look == Look::down ? Palette::textDim : Palette::text);
        auto iconInk = look == Look::over ? theme.accentBright : (look == Look::down ? theme.accentDeep.brighter (0.2f) : theme.accent);
        drawIcon (g, icon, juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ f.width * 0.5f, 13.0f }), iconInk, 1.5f);

        // Each line is fitted to the frame width less 2 pixels. The first baseline is 35 and each
        // further line is 10.5 lower, so VERSION sits at 35 and HISTORY at 45.5.
        float baseline = 35.0f;
        for (auto& line : lines)
        {
            auto cap = type.fitCapHeight (line, Typography::semiBold, 6.0f, f.width - 2.0f, 0.1f);
            type.drawOnBaseline (g, line, f.width * 0.5f, baseline, Typography::semiBold, cap, ink,
                                 juce::Justification::horizontallyCentred, 0.1f);
            baseline += 10.5f;
        }
    };
}

/** The body of a slider's handle: shadow, matte gradient, top highlight (inset from both ends)
    and border; the caller draws its accent mark on it. */
void sliderCap (juce::Graphics& g, juce::Rectangle<float> cap, bool off, float highlightInset)
{
    juce::Path capPath;
    capPath.addRoundedRectangle (cap, 3.0f);
    // The shadow is drawn before the body, so it only shows around the cap's edges.
    shadow (g, capPath, juce::Colours::black.withAlpha (0.75f), 4, { 0, 2 });
    // The off look uses a darker gradient and a weaker highlight than the active one.
    g.setGradientFill (juce::ColourGradient (off ? juce::Colour (0xff2c2e34) : juce::Colour (0xff43464f), 0.0f, cap.getY(),
                                             off ? juce::Colour (0xff1f2025) : juce::Colour (0xff2a2c32), 0.0f, cap.getBottom(), false));
    g.fillPath (capPath);
    g.setColour (juce::Colours::white.withAlpha (off ? 0.05f : 0.12f));
    // The 1-pixel highlight starts highlightInset in from each end, so it stays inside the rounded
    // corners.
    g.fillRect (cap.getX() + highlightInset, cap.getY() + 0.5f, cap.getWidth() - 2.0f * highlightInset, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (cap, 3.0f, 0.8f);
}

Painter fader (const Theme& theme, bool bipolar)
{
    return [theme, bipolar] (juce::Graphics& g, const Frame& f)
    {
        using namespace ToneGeometry;
        // Column 1 is the greyed-out look; every other column uses the active colours.
        const bool off = f.column == 1;
        // The 128 rows span values 0 to 1: row 0 is 0, row 64 is about 0.504 and row 127 is 1.
        const float v = (float) f.row / 127.0f;
        const float cx = f.width * 0.5f;
        // faderTop is subtracted to bring the thumb position into the frame's own coordinates.
        const float y = faderThumbY (v) - faderTop;
        // Bipolar faders light from the value 0.5 position, others from the groove bottom. The lit
        // bar runs between that origin and the thumb in either direction, so a bipolar fader at
        // 0.5 shows no bar.
        const float from = bipolar ? faderThumbY (0.5f) - faderTop : faderGrooveBottom - faderTop;

        // value on the groove
        auto lit = juce::Rectangle<float> (cx - 1.5f, juce::jmin (y, from), 3.0f, std::abs (from - y));
        g.setColour (off ? Palette::textFaint : theme.accent);
        g.fillRoundedRectangle (lit, 1.5f);

        // cap
        auto cap = juce::Rectangle<float> (cx - 13.0f, y - 7.0f, 26.0f, 14.0f);
        // The cap is 26 x 14 and centred on the thumb. Its accent mark is a 2-pixel bar across the
        // middle, 5 pixels in from each side.
        sliderCap (g, cap, off, 3.0f);
        g.setColour (off ? Palette::textDim : theme.accent);
        g.fillRoundedRectangle (cap.getX() + 5.0f, y - 1.0f, cap.getWidth() - 10.0f, 2.0f, 1.0f);
    };
}

Painter filterHandle (const Theme& theme, bool lowPass)
{
    return [theme, lowPass] (juce::Graphics& g, const Frame& f)
    {
        using namespace ToneGeometry;
        const bool off = f.column == 1;
        // the low-pass sheet runs from value 1 down to 0
        const float v = lowPass ? 1.0f - (float) f.row / 127.0f : (float) f.row / 127.0f;
        // originX is the slider's own left edge. Subtracting it and filterSliderY moves the shared
        // groove into this handle's frame.
        const float originX = lowPass ? lpfSliderX : hpfSliderX;
        const float x = filterThumbX (v);
        const auto track = filterGroove().translated (-originX, -filterSliderY);

        // The low-pass handle paints the plain groove colour to the right of its cap. The
        // high-pass handle paints the lit accent there, or the faint colour when off.
        if (lowPass)
        {
            // everything above the cut-off back to the unlit groove
            g.setColour (Palette::groove);
            g.fillRoundedRectangle (track.withLeft (x), 2.0f);
        }
        else
        {
            g.setColour (off ? Palette::textFaint : theme.accent.withAlpha (0.9f));
            g.fillRoundedRectangle (track.withLeft (x), 2.0f);
        }

        // The cap is an upright 12 x 24, centred on x and on the track. Its vertical accent mark
        // stops 5 pixels short of each end.
        auto cap = juce::Rectangle<float> (x - 6.0f, track.getCentreY() - 12.0f, 12.0f, 24.0f);
        sliderCap (g, cap, off, 2.0f);
        g.setColour (off ? Palette::textDim : theme.accent);
        g.fillRoundedRectangle (x - 1.0f, cap.getY() + 5.0f, 2.0f, cap.getHeight() - 10.0f, 1.0f);
    };
}
} // namespace

ArtSet makeToneArt (const Typography& type)
{
    using namespace ToneGeometry;
    const auto theme = Theme::tone();
    // In the CommonArt::add call below, the last pair works out to (237, 201). 237 is also the
    // targetX given to tooltip-overwrite further down.
    ArtSet art;

    // The dialog panel sits at (1, 54); the tooltips at (102, 242) and (10, 242).
    CommonArt::add (art, type, theme, 14.0f, { 1.0f + 279.0f + 59.0f - 102.0f, 1.0f + 151.0f + 59.0f - 10.0f });

    // These painters copy the theme but hold the Typography by reference, so type must outlive the
    // returned ArtSet.
    art["background"] = [&type, theme] (juce::Graphics& g, const Frame&)
    { drawBackground (g, type, theme); };
    art["credit-screen"] = [&type, theme] (juce::Graphics& g, const Frame&)
    { drawCreditScreen (g, type, theme); };

    art["tone-glow"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        // The radial gradient runs from the frame's centre to its top edge, so its radius is half
        // the frame height. The ellipse fills the frame, and a stop at 0.55 holds 0.10 alpha
        // before the glow fades out.
        auto c = f.bounds().getCentre();
        juce::ColourGradient glow (theme.accent.withAlpha (0.30f), c.x, c.y, theme.accent.withAlpha (0.0f), c.x, 0.0f, true);
        glow.addColour (0.55, theme.accent.withAlpha (0.10f));
        g.setGradientFill (glow);
        g.fillEllipse (f.bounds());
    };

    art["air-glow"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        // clipped to the screen glass, whose top-left lies at (-107, 2) here
        juce::Path glass;
        // The glass is shifted by the glow's own position, so only the part that lies over the
        // screen is painted.
        glass.addRoundedRectangle (eqGlass().translated (-airGlowX, -airGlowY), 6.0f);
        g.reduceClipRegion (glass);

        // The glow is centred 28 pixels in from the right edge at y 40. It fades from the bright
        // accent to clear over a radius of 150, with a 0.14-alpha stop at 0.45.
        const juce::Point<float> c (f.width - 28.0f, 40.0f);
        juce::ColourGradient glow (theme.accentBright.withAlpha (0.42f), c.x, c.y, theme.accent.withAlpha (0.0f), c.x - 150.0f, c.y, true);
        glow.addColour (0.45, theme.accent.withAlpha (0.14f));
        g.setGradientFill (glow);
        g.fillRect (f.bounds());
    };

    art["plugin-logo"] = [&type, theme] (juce::Graphics& g, const Frame& f)
    {
        pluginLogo (g, type, theme, f.row, { { 22.0f, 22.0f }, 12.5f, "QELO", { 42.0f, 21.5f }, 9.5f, "TONE", { 42.5f, 33.0f }, 6.2f, 0.45f });
    };

    art["bypass-button"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        const bool on = f.row >= 3; // rows 3 to 5 show the plug-in switched on
        // row % 3 gives the same look index in both halves, so, for example, rows 1 and 4 share a
        // look.
        const auto look = lookForRow (f.row % 3);
        // When switched off, normal and pressed both use textDim; only hover brightens.
        juce::Colour ink = on ? (look == Look::over ? theme.accentBright : (look == Look::down ? theme.accentDeep.brighter (0.4f) : theme.accent))
                              : (look == Look::over ? Palette::textBright : (look == Look::down ? Palette::textDim : Palette::textDim));
        if (on)
        {
            auto c = f.bounds().getCentre();
            // The on state adds an accent glow of radius 13 behind the icon, inside a disc inset 4
            // pixels from the frame.
            g.setGradientFill (juce::ColourGradient (theme.accent.withAlpha (0.18f), c.x, c.y, theme.accent.withAlpha (0.0f), c.x + 13.0f, c.y, true));
            g.fillEllipse (f.bounds().reduced (4.0f));
        }
        iconButton (g, f.bounds(), Icon::power, 14.0f, look, ink);
    };

    art["trim"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        // The column, 0 to 3, picks the knob state (normal, hover, drag, off). The row gives the
        // value as row / 127.
        static const KnobState states[] = { KnobState::normal, KnobState::hover, KnobState::drag, KnobState::off };
        knob (g, { 12.5f, 12.5f }, { 7.0f, 10.3f, 2.0f, true }, (float) f.row / 127.0f, states[f.column], theme);
    };

    art["trim-meter"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        const auto track = juce::Rectangle<float> (meterBarX, 1.0f, meterBarWidth, meterBarHeight);
        g.setColour (juce::Colour (0xff1d1f24));
        g.fillRoundedRectangle (track, 1.0f);

        // The bar height follows row / 127 and grows up from the bottom of the track; row 0 draws
        // only the empty track.
        const float h = meterBarHeight * (float) f.row / 127.0f;
        if (h > 0.0f)
        {
            // The gradient spans the whole track, not the bar, so the bar's top colour shows its
            // height. Low levels show only the deep accent, while a full bar reaches the
            // red-orange at the top.
            juce::ColourGradient fill (theme.accentDeep, 0.0f, track.getBottom(), juce::Colour (0xffff5a40), 0.0f, track.getY(), false);
            fill.addColour (0.55, theme.accent);
            fill.addColour (0.82, theme.accentBright);
            g.setGradientFill (fill);
            g.fillRect (track.withTop (track.getBottom() - h));
        }
    };

    auto modeArrow = [theme] (bool next)
    {
        return [theme, next] (juce::Graphics& g, const Frame& f)
        {
            // Row 0 uses normal text colour, row 1 bright text, and any other row the accent.
            auto ink = f.row == 0 ? Palette::text : (f.row == 1 ? Palette::textBright : theme.accent);
            juce::Path p;
            // The chevron runs from x a to x b and back, with its tip at y 8.5. next points right
            // (3 to 7) and previous points left (7 to 3).
            const float a = next ? 3.0f : 7.0f, b = next ? 7.0f : 3.0f;
            p.startNewSubPath (a, 3.5f);
            p.lineTo (b, 8.5f);
            p.lineTo (a, 13.5f);
            g.setColour (ink);
            g.strokePath (p, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            juce::ignoreUnused (f);
        };
    };
    art["prev-mode"] = modeArrow (false);
    art["next-mode"] = modeArrow (true);

    art["mode-selector"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        const juce::Colour colours[] = { theme.accent, juce::Colour (0xff5c5f6a), juce::Colour (0xffa3a6b5),
                                         juce::Colour (0xff7b7e8a), juce::Colour (0xff8a8d98), juce::Colour (0xff34363d) };
        // The row is clamped to 0..5. Row 0 fills the dot with the accent, rows 1 to 5 with fixed
        // greys.
        g.setColour (colours[juce::jlimit (0, 5, f.row)]);
        g.fillEllipse (f.bounds());
    };

    auto meterLabel = [&type] (const char* text)
    {
        // text points at a string literal, so the copied pointer stays valid for as long as the
        // painter lives.
        return [&type, text] (juce::Graphics& g, const Frame& f)
        {
            auto cap = type.fitCapHeight (text, Typography::semiBold, 6.0f, f.width, 0.06f);
            // Row 0 uses the text colour and any other row the faint colour. The cap height is
            // fitted to the frame width.
            type.drawLine (g, text, f.bounds(), Typography::semiBold, cap, f.row == 0 ? Palette::text : Palette::textFaint,
                           juce::Justification::centred, 0.06f);
        };
    };
    art["in-label"] = meterLabel ("IN");
    art["out-label"] = meterLabel ("OUT");

    for (int mode = 0; mode < 5; ++mode)
    {
        // Art names count from 1 while mode runs 0 to 4, so mode 0 becomes tone-icon-1 and
        // tone-label-1.
        const auto suffix = juce::String (mode + 1);

        art["tone-icon-" + suffix] = [theme, mode] (juce::Graphics& g, const Frame& f)
        {
            // Row 0 is the selected look in the accent colour; other rows use a dim grey.
            const bool on = f.row == 0;
            const juce::Point<float> c (f.width * 0.5f, modeIconCentreY);
            const auto ink = on ? theme.accent : juce::Colour (0xff555864);

            // A soft disc and a ring of radius 46 surround the icon centre. The glyph is then
            // moved so the centre of its box, (30, 30), lands on c.
            g.setGradientFill (juce::ColourGradient (ink.withAlpha (on ? 0.13f : 0.06f), c.x, c.y, ink.withAlpha (0.0f), c.x, c.y - 46.0f, true));
            g.fillEllipse (c.x - 46.0f, c.y - 46.0f, 92.0f, 92.0f);
            g.setColour (ink.withAlpha (on ? 0.4f : 0.3f));
            g.drawEllipse (c.x - 46.0f, c.y - 46.0f, 92.0f, 92.0f, 1.2f);

            auto glyph = modeGlyph (mode);
            glyph.applyTransform (juce::AffineTransform::translation (c.x - 30.0f, c.y - 30.0f));
            g.setColour (ink);
            g.strokePath (glyph, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };

        art["tone-label-" + suffix] = [&type, mode] (juce::Graphics& g, const Frame& f)
        {
            // The name is fitted to the frame width less 2 pixels and centred in the top 15
            // pixels. Row 0 is bright and other rows are faint.
            auto cap = type.fitCapHeight (modeNames[mode], Typography::semiBold, 7.4f, f.width - 2.0f, 0.16f);
            type.drawLine (g, modeNames[mode], f.bounds().withHeight (15.0f), Typography::semiBold, cap,
                           f.row == 0 ? Palette::textBright : Palette::textFaint, juce::Justification::centred, 0.16f);
        };
    }

    art["analyzer-button"] = [&type, theme] (juce::Graphics& g, const Frame& f)
    {
        // This is the reverse of bypass-button, where rows 3 to 5 are the on state.
        const bool on = f.row < 3; // rows 0 to 2: spectrum shown
        const auto look = lookForRow (f.row % 3);
        const auto pill = juce::Rectangle<float> (6.5f, 9.5f, 60.0f, 16.0f);

        // The pill's fill follows the look: a light wash on hover, a dark one when pressed, and a
        // near-clear wash otherwise.
        g.setColour (look == Look::over ? juce::Colours::white.withAlpha (0.07f)
                                        : (look == Look::down ? juce::Colours::black.withAlpha (0.35f) : juce::Colours::white.withAlpha (0.02f)));
        g.fillRoundedRectangle (pill, 8.0f);
        g.setColour (on ? theme.accent.withAlpha (0.45f) : Palette::outline);
        g.drawRoundedRectangle (pill, 8.0f, 1.0f);

        // The LED sits 8 pixels into the pill. When on, it gets a glow of radius 6 under its
        // 5-pixel dot.
        const juce::Point<float> led (pill.getX() + 8.0f, pill.getCentreY());
        if (on)
        {
            g.setGradientFill (juce::ColourGradient (theme.accent.withAlpha (0.5f), led.x, led.y, theme.accent.withAlpha (0.0f), led.x + 6.0f, led.y, true));
            g.fillEllipse (led.x - 6.0f, led.y - 6.0f, 12.0f, 12.0f);
        }
        g.setColour (on ? theme.accentBright : juce::Colour (0xff3b3d45));
        g.fillEllipse (led.x - 2.5f, led.y - 2.5f, 5.0f, 5.0f);

        auto ink = on ? (look == Look::over ? juce::Colours::white : Palette::textBright)
                      : (look == Look::over ? Palette::text : Palette::textDim);
        // The text area skips the 14 pixels that hold the LED, plus 5 on the right.
        const auto label = pill.withTrimmedLeft (14.0f).withTrimmedRight (5.0f);
        const auto cap = type.fitCapHeight ("ANALYZER", Typography::semiBold, 5.4f, label.getWidth(), 0.08f);
        type.drawLine (g, "ANALYZER", label, Typography::semiBold, cap, ink, juce::Justification::centred, 0.08f);
    };

    // eq-slider lights from the centre and air-slider from the bottom. The lpf-slider sheet runs
    // from value 1 down to 0 (see filterHandle).
    art["eq-slider"] = fader (theme, true);
    art["air-slider"] = fader (theme, false);
    art["hpf-slider"] = filterHandle (theme, false);
    art["lpf-slider"] = filterHandle (theme, true);

    // Each link shows its icon above one or two fitted caption lines; HISTORY goes on a second
    // line under VERSION.
    art["pdf-button"] = creditLink (type, theme, Icon::document, { "USER GUIDE" });
    art["update-button"] = creditLink (type, theme, Icon::history, { "VERSION", "HISTORY" });
    art["support-button"] = creditLink (type, theme, Icon::support, { "SUPPORT" });

    art["tone-screen-mod-off"] = [&type] (juce::Graphics& g, const Frame& f)
    {
        g.setColour (juce::Colour (0xff060709).withAlpha (0.78f));
        // A 0.78-alpha dark wash covers the whole frame, with 8-pixel corners.
        g.fillRoundedRectangle (f.bounds(), 8.0f);
        // BYPASSED is centred in a band whose height is the distance from the bezel's top to
        // eqCurveBottom.
        type.drawLine (g, "BYPASSED", f.bounds().withHeight (eqCurveBottom - eqBezel().getY()), Typography::semiBold, 7.5f,
                       Palette::textDim, juce::Justification::centred, 0.4f);
    };

    art["glare"] = [] (juce::Graphics& g, const Frame& f)
    {
        // a faint sheen across the two glass areas, fading out downwards
        juce::Path glassAreas;
        // Both glass shapes are moved into this frame's coordinates, and nothing outside them is
        // painted.
        glassAreas.addRoundedRectangle (modeWell().translated (-glareX, -glareY), 10.0f);
        glassAreas.addRoundedRectangle (eqGlass().translated (-glareX, -glareY), 6.0f);
        g.reduceClipRegion (glassAreas);

        // an elliptical sheen from the top-left corner that has faded out before any edge
        g.addTransform (juce::AffineTransform::scale (1.4667f, 1.0f));
        // Scaling x by 1.4667 stretches the round gradient into an ellipse with a radius of 225
        // down and about 330 across. The rectangle is given in the scaled space, so it reaches
        // past the frame's right edge, and the clip limits it. The stop at 0.5 keeps about a third
        // of the starting alpha.
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.055f), 0.0f, 0.0f,
                                    juce::Colours::white.withAlpha (0.0f), 0.0f, 225.0f, true);
        sheen.addColour (0.5, juce::Colours::white.withAlpha (0.0192f));
        g.setGradientFill (sheen);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, f.width, f.height));
    };

    art["value-editor-large"] = [] (juce::Graphics& g, const Frame& f)
    {
        // the field is moved 3 pixels down, under a pointer to the handle above
        valueBubble (g, { 0.5f, 5.5f, f.width - 1.0f, 22.0f }, Tail::up, f.width * 0.5f);
    };
    art["value-editor-flip"] = [] (juce::Graphics& g, const Frame& f)
    {
        // The flipped field sits 3 pixels lower than the large one, at 8.5, and is one pixel
        // taller.
        valueBubble (g, { 0.5f, 8.5f, f.width - 1.0f, 23.0f }, Tail::up, f.width * 0.5f);
    };

    struct TooltipText
    {
        const char* name;
        const char* title;
        const char* text;
        Tail tail;
        float targetX;
    };
    // Each entry gives the art name, title, body, which way the pointer faces, and the x passed as
    // targetX, for example 391 - 200 = 191 for tooltip-bypass. Only the input, tone-display and
    // filters tooltips point down.
    const TooltipText tooltips[] = {
        { "tooltip-bypass", "Power", "Switches the processing on or off. When it is off, the voice passes through untouched.", Tail::up, 391.0f - 200.0f },
        { "tooltip-toggle", "Tooltips", "Shows or hides these help notes.", Tail::up, 344.0f - 113.0f },
        { "tooltip-save-new", "Save preset", "Saves the current settings as a user preset.", Tail::up, 292.0f - 125.0f },
        { "tooltip-preset", "Presets", "Click the name to browse the factory and user presets. An asterisk marks unsaved changes.", Tail::up, 220.5f - 82.0f },
        { "tooltip-history", "Undo / Redo", "Steps backwards and forwards through your changes.", Tail::up, 133.5f - 29.0f },
        { "tooltip-input", "Input", "Trims the level going into the tone processing, up to +12 dB. Double-click the knob for 0 dB; click the value to type one.", Tail::down, inputKnobCentreX - 4.0f },
        { "tooltip-output", "Output", "Trims the level after the tone processing, up to +12 dB. Double-click the knob for 0 dB.", Tail::up, outputKnobCentreX - 153.0f },
        { "tooltip-mode-select", "Mode", "Picks the tone character: Modern, Clear, Vintage, NYC or Shaper. Click a dot, or step with the arrows beside the display.", Tail::up, 210.0f - 75.0f },
        { "tooltip-tone-display", "Tone display", "Drag a point to move its band in frequency and gain; double-click it to reset. The Analyzer button shows or hides the live spectrum.", Tail::down, 210.0f - 79.0f },
        { "tooltip-air", "Air", "Adds breath and sparkle to the top of the voice.", Tail::up, faderCentreX (3) - 94.0f },
        { "tooltip-high", "High", "Brightens or softens the top end.", Tail::up, faderCentreX (2) - 166.0f },
        { "tooltip-mid", "Mid", "Brings the body of the voice forward or back.", Tail::up, faderCentreX (1) - 85.0f },
        { "tooltip-low", "Low", "Adds warmth or cleans up the low end.", Tail::up, faderCentreX (0) - 43.0f },
        { "tooltip-filters", "Filters", "The left handle is a high-pass that removes rumble below the voice; the right handle is a low-pass that tames hiss above it.", Tail::down, filterGroove().getCentreX() - 49.0f },
        { "tooltip-overwrite", "Overwrite", "Factory presets cannot be overwritten. Choose a new name to save your settings as a user preset.", Tail::up, 1.0f + 279.0f + 59.0f - 102.0f },
    };

    for (auto& t : tooltips)
    {
        // t is copied into the painter because tooltips is a local array that is gone once
        // makeToneArt returns.
        art[t.name] = [&type, theme, t] (juce::Graphics& g, const Frame& f)
        {
            tooltip (g, type, theme, f.bounds(), t.title, t.text, t.tail, t.targetX);
        };
    }

    return art;
}
