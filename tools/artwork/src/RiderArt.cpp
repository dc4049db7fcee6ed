/*
 * Builds the rider product's art set, a map from image name to a painter that draws one frame
 * given its size, row and column. The shared entries come from CommonArt::add, then the product's
 * own entries are assigned by name. Painters read their state from the frame's row or column,
 * either through lookForRow or directly as a 0..127 value. Several painters keep a reference to
 * the Typography, so it must outlive the returned set; the theme is copied into each painter.
 */
#include "Art.h"
#include "RiderGeometry.h"
#include "Widgets.h"

using namespace Widgets;

namespace
{
// Draws 11 ticks at tenths of the knob's sweep, and ticks 0, 5 and 10 are longer and brighter. The
// direction (sin, -cos) points up at angle 0 and turns clockwise as the angle grows, since y grows
// downwards.
void drawKnobScale (juce::Graphics& g, const Typography& type, juce::Point<float> c, const char* low, const char* high, const char* caption)
{
    using namespace RiderGeometry;

    for (int i = 0; i <= 10; ++i)
    {
        const auto angle = knobAngle ((float) i / 10.0f);
        const juce::Point<float> dir (std::sin (angle), -std::cos (angle));
        const bool major = i == 0 || i == 5 || i == 10;
        g.setColour (major ? Palette::textDim : Palette::textFaint);
        g.drawLine ({ c + dir * 47.5f, c + dir * (major ? 52.0f : 50.5f) }, 1.2f);
    }

    const float endY = c.y + 45.0f;
    // The end labels are read as UTF-8 so that multi-byte characters come through. They sit 34
    // pixels either side of the centre and 45 pixels below it.
    type.drawOnBaseline (g, juce::String (juce::CharPointer_UTF8 (low)), c.x - 34.0f, endY, Typography::medium, 5.8f, Palette::textDim,
                         juce::Justification::horizontallyCentred, 0.05f);
    type.drawOnBaseline (g, juce::String (juce::CharPointer_UTF8 (high)), c.x + 34.0f, endY, Typography::medium, 5.8f, Palette::textDim,
                         juce::Justification::horizontallyCentred, 0.05f);
    // The caption's baseline is 11 pixels below the knob's lower edge.
    type.drawOnBaseline (g, caption, c.x, c.y + knobSize * 0.5f + 11.0f, Typography::semiBold, 6.8f, Palette::text,
                         juce::Justification::horizontallyCentred, 0.16f);
}

void drawBackground (juce::Graphics& g, const Typography& type, const Theme& theme)
{
    using namespace RiderGeometry;
    const juce::Rectangle<float> all (0.0f, 0.0f, 791.0f, 434.0f);
    panel (g, all, Palette::backgroundTop, Palette::backgroundBottom);

    // A dark 1-pixel line under the header, with a faint light line beneath it, marks the header's
    // edge.
    panel (g, all.withHeight (headerHeight), Palette::headerTop, Palette::headerBottom);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (0.0f, headerHeight, all.getWidth(), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (0.0f, headerHeight + 1.0f, all.getWidth(), 1.0f);

    // preset name with the previous and next buttons at its right end
    well (g, presetField(), 7.0f, Palette::well);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // A faint divider at x 417.5 splits the name from the step buttons, inset 7 pixels at top and
    // bottom.
    g.fillRect (juce::Rectangle<float> (417.5f, presetField().getY() + 7.0f, 1.0f, presetField().getHeight() - 14.0f));

    // level screen: handle strip and history display
    well (g, screen(), 8.0f, Palette::glass);
    const auto display = displayBounds();

    // Draws eight grid lines every 6 dB from +6 down to -36. The 0 dB line is brighter and so is
    // its label, and positive labels get an explicit plus sign.
    for (int db = 6; db >= -36; db -= 6)
    {
        const float y = yForDecibels ((float) db);
        g.setColour (db == 0 ? Palette::gridStrong.brighter (0.2f) : Palette::grid);
        g.fillRect (juce::Rectangle<float> (display.getX(), y, display.getWidth(), 1.0f));

        const auto label = db > 0 ? "+" + juce::String (db) : juce::String (db);
        // above its line, so that the handle lines running through the strip leave it readable
        type.drawOnBaseline (g, label, display.getX() - 4.0f, y - 2.5f, Typography::medium, 6.0f,
                             db == 0 ? Palette::text : Palette::textDim, juce::Justification::right);
    }

    // quarter divisions in time, faint
    for (int i = 1; i < 4; ++i)
    {
        g.setColour (Palette::grid.withAlpha (0.6f));
        // Three divisions at 1/4, 2/4 and 3/4 of the display width are rounded to whole pixels and
        // start 24 pixels below the display's top.
        g.fillRect (juce::Rectangle<float> (std::round (display.getX() + display.getWidth() * (float) i / 4.0f), display.getY() + 24.0f,
                                            1.0f, display.getHeight() - 24.0f));
    }

    // meter troughs sit in the sprites; the strip gets a caption under them
    type.drawOnBaseline (g, "IN", 56.0f, screen().getBottom() - 10.0f, Typography::semiBold, 5.6f, Palette::textDim,
                         juce::Justification::horizontallyCentred, 0.14f);
    type.drawOnBaseline (g, "dB", display.getX() - 4.0f, screen().getBottom() - 10.0f, Typography::medium, 5.4f, Palette::textFaint,
                         juce::Justification::right);

    // controls panel
    {
        juce::Path p;
        // The panel path is drawn with a soft drop shadow first, then a vertical gradient, a faint
        // rim and a two-line divider at y 222.
        p.addRoundedRectangle (controlPanel(), 10.0f);
        shadow (g, p, juce::Colours::black.withAlpha (0.45f), 6, { 0, 2 });
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff23252b), 0.0f, controlPanel().getY(),
                                                 juce::Colour (0xff1b1c21), 0.0f, controlPanel().getBottom(), false));
        g.fillPath (p);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.drawRoundedRectangle (controlPanel().reduced (0.5f), 9.5f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (controlPanel().getX() + 14.0f, 222.0f, controlPanel().getWidth() - 28.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (controlPanel().getX() + 14.0f, 223.0f, controlPanel().getWidth() - 28.0f, 1.0f);
    }

    drawKnobScale (g, type, { knobX + knobSize * 0.5f, speedKnobY + knobSize * 0.5f }, "SLOW", "FAST", "SPEED");
    drawKnobScale (g, type, { knobX + knobSize * 0.5f, outputKnobY + knobSize * 0.5f }, "-\xe2\x88\x9e", "+12", "OUTPUT");

    type.drawOnBaseline (g, "VELMAR AUDIO", 395.0f, 414.0f, Typography::semiBold, 5.0f, Palette::textFaint,
                         juce::Justification::horizontallyCentred, 0.4f);
    juce::ignoreUnused (theme);
}

void drawCreditScreen (juce::Graphics& g, const Typography& type, const Theme& theme)
{
    // The image is placed at (-34, -13): the editor shows its part from (34, 13) to (824, 447).
    const juce::Rectangle<float> all (0.0f, 0.0f, 858.0f, 502.0f);
    // The image is 858 x 502, larger than the editor, so the shown part is filled on every side.
    panel (g, all, juce::Colour (0xff1a1b20), juce::Colour (0xff0f1013));

    g.addTransform (juce::AffineTransform::translation (34.0f, 13.0f));
    const float cx = 395.0f;

    // A radial glow centred at (cx, 120) fades out 210 pixels away.
    g.setGradientFill (juce::ColourGradient (theme.accent.withAlpha (0.10f), cx, 120.0f, theme.accent.withAlpha (0.0f), cx, 330.0f, true));
    // The rectangle is shifted back by the translation so the glow covers the whole image.
    g.fillRect (all.translated (-34.0f, -13.0f));

    type.drawOnBaseline (g, "INTERFACE SIZE", cx, 52.0f, Typography::semiBold, 5.2f, Palette::textFaint,
                         juce::Justification::horizontallyCentred, 0.35f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (70.0f, 66.0f, 650.0f, 1.0f);

    logoMark (g, { cx, 109.0f }, 22.0f, theme.accent, Palette::textBright);
    type.drawOnBaseline (g, "OMBREL", cx, 162.0f, Typography::bold, 17.0f, Palette::textBright,
                         juce::Justification::horizontallyCentred, 0.1f);
    type.drawOnBaseline (g, "LEVEL RIDER", cx + 1.0f, 182.0f, Typography::semiBold, 6.8f, theme.accent,
                         juce::Justification::horizontallyCentred, 0.55f);

    // the version label is drawn by the editor between y 195 and 227
    type.drawOnBaseline (g, "Automatic vocal level rider", cx, 256.0f, Typography::regular, 7.0f, Palette::text,
                         juce::Justification::horizontallyCentred);
    type.drawOnBaseline (g, "VELMAR AUDIO", cx, 300.0f, Typography::semiBold, 6.0f, Palette::textDim,
                         juce::Justification::horizontallyCentred, 0.45f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (70.0f, 332.0f, 650.0f, 1.0f);
}

Painter creditLink (const Typography& type, const Theme& theme, Icon icon, juce::String label)
{
    // type is captured by reference and must outlive the painter; theme, icon and label are copied
    // into it.
    return [&type, theme, icon, label] (juce::Graphics& g, const Frame& f)
    {
        const auto look = lookForRow (f.row);
        const auto body = f.bounds().reduced (1.5f);

        g.setColour (look == Look::over ? juce::Colour (0xff272930) : (look == Look::down ? juce::Colour (0xff15161a) : juce::Colour (0xff1e2025)));
        g.fillRoundedRectangle (body, 7.0f);
        g.setColour (look == Look::over ? theme.accent.withAlpha (0.7f) : Palette::outline);
        g.drawRoundedRectangle (body.reduced (0.5f), 6.5f, 1.0f);

        const auto ink = look == Look::over ? Palette::textBright : (look == Look::down ? Palette::textDim : Palette::text);
        const auto iconInk = look == Look::down ? theme.accentDeep.brighter (0.3f) : (look == Look::over ? theme.accentBright : theme.accent);
        const float textWidth = type.width (label, Typography::semiBold, 6.8f, 0.12f);
        // A 16-pixel icon, a 9-pixel gap and the label are centred as one group. In a 160-wide
        // frame with an 85-wide label, left = (160 - 110) / 2 = 25.
        const float left = (f.width - (16.0f + 9.0f + textWidth)) * 0.5f;
        drawIcon (g, icon, { left, f.height * 0.5f - 8.0f, 16.0f, 16.0f }, iconInk, 1.5f);
        type.drawLine (g, label, { left + 25.0f, 0.0f, textWidth + 2.0f, f.height }, Typography::semiBold, 6.8f, ink,
                       juce::Justification::centredLeft, 0.12f);
    };
}

Painter gainHandle (bool isMax)
{
    return [isMax] (juce::Graphics& g, const Frame& f)
    {
        // body (7, 7, 53, 18): the maximum sits on its line, the minimum hangs below it
        const auto body = juce::Rectangle<float> (7.0f, 7.0f, 53.0f, 18.0f);
        juce::Path p;
        // Only the corners away from the line are rounded: the maximum rounds its top corners and
        // the minimum its bottom ones. This leaves a flat edge facing the line.
        p.addRoundedRectangle (body.getX() + 0.5f, body.getY() + 0.5f, body.getWidth() - 1.0f, body.getHeight() - 1.0f, 5.0f, 5.0f,
                               isMax, isMax, ! isMax, ! isMax);

        // Row 0 has no coloured glow, row 1 gets a violet glow at 0.4 alpha, and row 2 gets a
        // stronger glow and a violet-tinted body.
        if (f.row > 0)
            shadow (g, p, Palette::rangeViolet.withAlpha (f.row == 2 ? 0.55f : 0.4f), 6);
        shadow (g, p, juce::Colours::black.withAlpha (0.6f), 3, { 0, 1 });

        g.setColour (f.row == 2 ? juce::Colour (0xff141519).interpolatedWith (Palette::rangeViolet, 0.2f) : juce::Colour (0xff141519));
        g.fillPath (p);
        g.setColour (f.row == 0 ? Palette::rangeViolet.withAlpha (0.85f) : Palette::rangeViolet.brighter (0.3f));
        g.strokePath (p, juce::PathStrokeType (1.2f));
    };
}
} // namespace

ArtSet makeRiderArt (const Typography& type)
{
    using namespace RiderGeometry;
    const auto theme = Theme::rider();
    ArtSet art;

    // The dialog panel sits at (186, 50); the tooltips at (497, 231) and (362, 233).
    CommonArt::add (art, type, theme, 15.0f, { 186.0f + 279.0f + 59.0f - 497.0f, 186.0f + 151.0f + 59.0f - 362.0f });

    art["background"] = [&type, theme] (juce::Graphics& g, const Frame&)
    { drawBackground (g, type, theme); };
    art["credit-screen"] = [&type, theme] (juce::Graphics& g, const Frame&)
    { drawCreditScreen (g, type, theme); };

    art["plugin-logo"] = [&type, theme] (juce::Graphics& g, const Frame& f)
    {
        pluginLogo (g, type, theme, f.row, { { 16.0f, 17.0f }, 10.5f, "OMBREL", { 33.0f, 19.5f }, 8.4f, "RIDER", { 33.5f, 29.0f }, 5.2f, 0.5f });
    };

    // Builds one painter per icon; each painter copies its icon, so the two buttons stay
    // independent.
    auto presetStep = [] (Icon icon)
    {
        return [icon] (juce::Graphics& g, const Frame& f)
        {
            const auto look = lookForRow (f.row);
            iconButton (g, f.bounds(), icon, 12.0f, look, look == Look::over ? Palette::textBright : (look == Look::down ? Palette::textDim : Palette::text));
        };
    };
    art["prev-preset-button"] = presetStep (Icon::chevronLeft);
    art["next-preset-button"] = presetStep (Icon::chevronRight);

    art["bypass-button"] = [&type, theme] (juce::Graphics& g, const Frame& f)
    {
        const bool on = f.row >= 3; // rows 3 to 5 show the plug-in switched on
        // row % 3 maps both rows 0-2 and rows 3-5 onto the same three looks.
        const auto look = lookForRow (f.row % 3);
        const auto pill = juce::Rectangle<float> (3.5f, 5.5f, 59.0f, 21.0f);

        juce::Colour fill = on ? theme.accent.withAlpha (look == Look::over ? 0.22f : 0.14f) : juce::Colours::white.withAlpha (look == Look::over ? 0.07f : 0.025f);
        // In the down look the fill is the same whether the plug-in is on or off.
        if (look == Look::down)
            fill = juce::Colours::black.withAlpha (0.35f);
        g.setColour (fill);
        g.fillRoundedRectangle (pill, 10.5f);
        g.setColour (on ? theme.accent.withAlpha (look == Look::over ? 0.9f : 0.6f) : (look == Look::over ? juce::Colour (0xff4b4e58) : Palette::outline));
        g.drawRoundedRectangle (pill, 10.5f, 1.0f);

        const auto ink = on ? (look == Look::over ? theme.accentBright : theme.accent) : (look == Look::over ? Palette::textBright : Palette::textDim);
        drawIcon (g, Icon::power, { pill.getX() + 8.0f, pill.getCentreY() - 6.0f, 12.0f, 12.0f }, ink, 1.5f);
        // The text takes the pill less the 24-pixel icon area on the left and 6 pixels on the
        // right.
        type.drawLine (g, on ? "ON" : "OFF", pill.withTrimmedLeft (24.0f).withTrimmedRight (6.0f), Typography::semiBold, 6.6f,
                       on ? Palette::textBright : ink, juce::Justification::centred, 0.14f);
    };

    art["knob"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        // The row gives the value over 127 steps. Column 0 draws the normal knob and any other
        // column the off state.
        knob (g, { knobSize * 0.5f, knobSize * 0.5f }, { knobBodyRadius, knobRingRadius, knobRingWidth, false },
              (float) f.row / 127.0f, f.column == 0 ? KnobState::normal : KnobState::off, theme);
    };

    art["pdf-button"] = creditLink (type, theme, Icon::document, "USER GUIDE");
    art["update-button"] = creditLink (type, theme, Icon::history, "VERSION HISTORY");
    art["support-button"] = creditLink (type, theme, Icon::support, "SUPPORT");

    art["value-editor-wide"] = [] (juce::Graphics& g, const Frame& f)
    {
        valueBubble (g, { 0.5f, 0.5f, f.width - 1.0f, 23.0f }, Tail::down, f.width * 0.5f);
    };

    art["ombrel-meter"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        const auto track = juce::Rectangle<float> (meterBarX, meterBarTop, meterBarWidth, meterBarBottom - meterBarTop);
        g.setColour (juce::Colour (0xff15171b));
        g.fillRoundedRectangle (track, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (track.reduced (0.5f), 1.5f, 1.0f);

        // The level comes from the column, not the row: column 127 fills the track and column 0
        // leaves only the empty trough.
        const float level = (float) f.column / 127.0f;
        const float top = track.getBottom() - track.getHeight() * level;
        if (level > 0.0f)
        {
            juce::ColourGradient fill (theme.accentDeep, 0.0f, track.getBottom(), juce::Colour (0xffff5a4a), 0.0f, track.getY(), false);
            const auto at = [&] (float y)
            { return (double) ((track.getBottom() - y) / track.getHeight()); };
            // Gradient stops are fractions of height measured up from the track's bottom.
            // Subtracting meterTop moves the screen position from yForDecibels into the frame.
            fill.addColour (at (yForDecibels (-18.0f) - meterTop), theme.accent);
            // These two stops are one pixel apart either side of meterZeroDb, so the colour
            // switches almost at once there.
            fill.addColour (at (meterZeroDb + 0.5f), theme.accentBright);
            fill.addColour (at (meterZeroDb - 0.5f), juce::Colour (0xffffb03a));
            g.setGradientFill (fill);
            g.fillRect (track.withTop (top).reduced (1.0f, 0.0f).withTrimmedBottom (1.0f));

            // thin gaps on the 6 dB grid
            g.setColour (juce::Colour (0xff15171b).withAlpha (0.7f));
            // Gaps every 36 pixels from the bar top are drawn only below the lit top, so the unlit
            // track stays plain.
            for (float y = meterBarTop + 36.0f; y < track.getBottom() - 1.0f; y += 36.0f)
                if (y > top)
                    g.fillRect (track.getX() + 1.0f, y, track.getWidth() - 2.0f, 1.0f);
        }
    };

    art["sensitivity-label"] = [&type] (juce::Graphics& g, const Frame& f)
    {
        // Rows 0, 1 and 2 raise the label's opacity step by step; higher rows are clamped to row
        // 2.
        const juce::uint8 alphas[] = { 0x99, 0xcc, 0xf2 };
        type.drawLine (g, "SENSITIVITY", f.bounds().withTrimmedRight (4.0f), Typography::semiBold, 6.0f,
                       juce::Colours::white.withAlpha (alphas[juce::jlimit (0, 2, f.row)]), juce::Justification::centredRight, 0.12f);
    };

    art["bypass-overlay"] = [&type] (juce::Graphics& g, const Frame& f)
    {
        g.setColour (juce::Colour (0xff060709).withAlpha (0.74f));
        g.fillRoundedRectangle (f.bounds(), 8.0f);
        type.drawLine (g, "BYPASSED", f.bounds(), Typography::semiBold, 9.0f, Palette::textDim, juce::Justification::centred, 0.45f);
    };

    art["glare"] = [] (juce::Graphics& g, const Frame& f)
    {
        juce::Path glass;
        // The screen shifted by (-14, -76) gives the clip in frame coordinates, matching the
        // preview's placement of the glare at (14, 76).
        glass.addRoundedRectangle (screen().translated (-14.0f, -76.0f), 8.0f);
        g.reduceClipRegion (glass);

        // an elliptical sheen from the top-left corner that has faded out before any edge
        g.addTransform (juce::AffineTransform::scale (3.0714f, 1.0f));
        // After the x stretch of 3.0714, this 140-pixel radial gradient becomes an ellipse about
        // 430 wide and 140 tall.
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.05f), 0.0f, 0.0f,
                                    juce::Colours::white.withAlpha (0.0f), 0.0f, 140.0f, true);
        // A mid stop at 0.0175 sits below the straight-line value of 0.025, so the sheen falls off
        // faster in its inner half.
        sheen.addColour (0.5, juce::Colours::white.withAlpha (0.0175f));
        g.setGradientFill (sheen);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, f.width, f.height));
    };

    art["max-handle"] = gainHandle (true);
    art["min-handle"] = gainHandle (false);

    art["target-handle"] = [] (juce::Graphics& g, const Frame& f)
    {
        // A 66 x 15 pill with radius 7.5, so its ends are full semicircles.
        const auto body = juce::Rectangle<float> (7.5f, 7.5f, 66.0f, 15.0f);
        juce::Path p;
        p.addRoundedRectangle (body, 7.5f);

        // The glow follows the same row scheme as the range handles, but in yellow at 0.3 and 0.45
        // alpha.
        if (f.row > 0)
            shadow (g, p, Palette::targetYellow.withAlpha (f.row == 2 ? 0.45f : 0.3f), 6);
        shadow (g, p, juce::Colours::black.withAlpha (0.6f), 3, { 0, 1 });

        g.setColour (f.row == 2 ? juce::Colour (0xff141519).interpolatedWith (Palette::targetYellow, 0.16f) : juce::Colour (0xff141519));
        g.fillPath (p);
        g.setColour (f.row == 0 ? Palette::targetYellow.withAlpha (0.85f) : Palette::targetYellow.brighter (0.2f));
        g.strokePath (p, juce::PathStrokeType (1.2f));
    };

    // Both lines are drawn squeezed into one pixel of height: both rows carry the same colour.
    art["target-line"] = [] (juce::Graphics& g, const Frame& f)
    {
        g.setColour (Palette::targetYellow.withAlpha (0.85f));
        g.fillRect (f.bounds());
    };

    art["min-max-line"] = [] (juce::Graphics& g, const Frame& f)
    {
        g.setColour (Palette::rangeViolet.withAlpha (0.85f));
        // Dashes are 4 pixels long every 7, and the last one is clipped to the frame width.
        for (float x = 0.0f; x < f.width; x += 7.0f)
            g.fillRect (juce::Rectangle<float> (x, 0.0f, juce::jmin (4.0f, f.width - x), f.height));
    };

    struct TooltipText
    {
        const char* name;
        const char* title;
        const char* text;
        Tail tail;
        float targetX;
    };
    // targetX is passed to tooltip as the tail's x; the target tooltip has no tail and passes 0.
    const TooltipText tooltips[] = {
        { "tooltip-bypass", "Power", "Switches the rider on or off. When it is off, the audio passes through untouched.", Tail::up, 739.0f - 569.0f },
        { "tooltip-toggle", "Tooltips", "Shows or hides these help notes.", Tail::up, 678.0f - 509.0f },
        { "tooltip-save-new", "Save preset", "Saves the current settings as a user preset.", Tail::up, 510.0f - 409.0f },
        { "tooltip-preset", "Presets", "Click the name to browse the factory and user presets, or step through them with the arrows. An asterisk marks unsaved changes.", Tail::up, 339.5f - 274.0f },
        { "tooltip-history", "Undo / Redo", "Steps backwards and forwards through your changes.", Tail::up, 174.0f - 71.0f },
        { "tooltip-speed-knob", "Speed", "How quickly the gain follows the voice: slow for gentle rides, fast to catch every word.", Tail::up, 723.0f - 450.0f },
        { "tooltip-output", "Output", "Sets the level after the rider, up to +12 dB. Double-click the knob for 0 dB.", Tail::up, 723.0f - 484.0f },
        { "tooltip-sensitivity", "Sensitivity", "How quiet a passage the rider still follows; below it, the gain returns to 0 dB. Drag or double-click the value.", Tail::up, 625.0f - 366.0f },
        { "tooltip-target", "Target and range", "Drag the yellow handle to set the level the rider aims for, and the violet handles to limit how far it may cut or boost. Double-click a handle to type a value.", Tail::none, 0.0f },
    };

    for (auto& t : tooltips)
    {
        // t is copied into the painter, so the painter outlives this local array. Its strings are
        // literals with static storage.
        art[t.name] = [&type, theme, t] (juce::Graphics& g, const Frame& f)
        {
            tooltip (g, type, theme, f.bounds(), t.title, t.text, t.tail, t.targetX);
        };
    }

    return art;
}
