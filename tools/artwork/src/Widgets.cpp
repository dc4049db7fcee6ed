/*
 * Draws the artwork's controls as stateless free functions on a juce::Graphics: icons, icon and
 * text buttons, recessed wells, knobs, bubbles with tails, tooltips and the plugin logo. Icons are
 * paths drawn on a 16-unit grid and scaled into a box; bubble builds the rounded outline with an
 * optional tail that valueBubble and tooltip both fill. Look and KnobState values pick colours
 * from Palette and the Theme passed in, and all text goes through Typography, so text sizes are
 * cap heights.
 */
#include "Widgets.h"

namespace Widgets
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// JUCE arc angles run clockwise from twelve o'clock, so the knob travels from -135 to +135
// degrees, leaving a 90-degree gap at the bottom.
constexpr float knobSweep = 0.75f * pi; // +-135 degrees from the top

// Icons are designed on a 16 x 16 grid.
juce::Path iconDesign (Icon icon)
{
    juce::Path p;

    switch (icon)
    {
        case Icon::undo:
        case Icon::redo:
            // The curved arrow's shaft; the arrowhead follows as its own subpath pointing left.
            p.startNewSubPath (12.8f, 13.0f);
            p.cubicTo (12.8f, 8.2f, 10.2f, 5.6f, 6.0f, 5.6f);
            p.lineTo (3.2f, 5.6f);
            p.startNewSubPath (6.2f, 2.4f);
            p.lineTo (3.0f, 5.6f);
            p.lineTo (6.2f, 8.8f);
            // Mirroring maps x to 16 - x, so the arrowhead tip at x 3.0 ends up at 13.0 for redo.
            if (icon == Icon::redo)
                p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (16.0f, 0.0f));
            break;

        case Icon::save:
            // A downward arrow over an open tray.
            p.startNewSubPath (8.0f, 2.0f);
            p.lineTo (8.0f, 10.0f);
            p.startNewSubPath (4.8f, 6.9f);
            p.lineTo (8.0f, 10.1f);
            p.lineTo (11.2f, 6.9f);
            p.startNewSubPath (2.5f, 10.0f);
            p.lineTo (2.5f, 13.5f);
            p.lineTo (13.5f, 13.5f);
            p.lineTo (13.5f, 10.0f);
            break;

        case Icon::help:
            p.addEllipse (1.5f, 1.5f, 13.0f, 13.0f);
            p.startNewSubPath (6.1f, 6.4f);
            p.cubicTo (6.1f, 5.0f, 7.0f, 4.3f, 8.0f, 4.3f);
            p.cubicTo (9.2f, 4.3f, 10.0f, 5.1f, 10.0f, 6.2f);
            p.cubicTo (10.0f, 7.6f, 8.0f, 7.8f, 8.0f, 9.3f);
            // A 0.1-long segment stroked with the rounded caps drawIcon uses shows as the question
            // mark's dot.
            p.startNewSubPath (8.0f, 11.6f);
            p.lineTo (8.0f, 11.7f);
            break;

        case Icon::power:
            // The arc leaves a 0.62-radian gap either side of the top, where the upright stroke
            // below sits.
            p.addCentredArc (8.0f, 8.7f, 5.7f, 5.7f, 0.0f, 0.62f, 2.0f * pi - 0.62f, true);
            p.startNewSubPath (8.0f, 1.6f);
            p.lineTo (8.0f, 7.6f);
            break;

        case Icon::chevronLeft:
            p.startNewSubPath (10.0f, 2.5f);
            p.lineTo (4.5f, 8.0f);
            p.lineTo (10.0f, 13.5f);
            break;

        case Icon::chevronRight:
            p.startNewSubPath (6.0f, 2.5f);
            p.lineTo (11.5f, 8.0f);
            p.lineTo (6.0f, 13.5f);
            break;

        case Icon::close:
            p.startNewSubPath (3.5f, 3.5f);
            p.lineTo (12.5f, 12.5f);
            p.startNewSubPath (12.5f, 3.5f);
            p.lineTo (3.5f, 12.5f);
            break;

        case Icon::trash:
            // The lid, its handle, a tapering can and two strokes on it.
            p.startNewSubPath (2.5f, 4.5f);
            p.lineTo (13.5f, 4.5f);
            p.startNewSubPath (6.0f, 4.5f);
            p.lineTo (6.0f, 2.5f);
            p.lineTo (10.0f, 2.5f);
            p.lineTo (10.0f, 4.5f);
            p.startNewSubPath (4.0f, 4.5f);
            p.lineTo (4.8f, 13.5f);
            p.lineTo (11.2f, 13.5f);
            p.lineTo (12.0f, 4.5f);
            p.startNewSubPath (6.8f, 7.0f);
            p.lineTo (7.0f, 11.0f);
            p.startNewSubPath (9.2f, 7.0f);
            p.lineTo (9.0f, 11.0f);
            break;

        case Icon::document:
            // An outline with a folded top-right corner and three text lines, the last one
            // shorter.
            p.startNewSubPath (3.5f, 1.5f);
            p.lineTo (9.5f, 1.5f);
            p.lineTo (12.5f, 4.5f);
            p.lineTo (12.5f, 14.5f);
            p.lineTo (3.5f, 14.5f);
            p.closeSubPath();
            p.startNewSubPath (9.5f, 1.5f);
            p.lineTo (9.5f, 4.5f);
            p.lineTo (12.5f, 4.5f);
            p.startNewSubPath (5.8f, 7.5f);
            p.lineTo (10.2f, 7.5f);
            p.startNewSubPath (5.8f, 10.0f);
            p.lineTo (10.2f, 10.0f);
            p.startNewSubPath (5.8f, 12.5f);
            p.lineTo (8.5f, 12.5f);
            break;

        case Icon::history:
            // The arc runs clockwise from -1.75 to 3.4 radians, leaving a gap at the left for the
            // arrowhead drawn next; the clock hands follow.
            p.addCentredArc (8.5f, 8.0f, 5.8f, 5.8f, 0.0f, -1.75f, 3.4f, true);
            p.startNewSubPath (0.9f, 7.6f);
            p.lineTo (2.8f, 9.7f);
            p.lineTo (5.0f, 7.9f);
            p.startNewSubPath (8.5f, 4.8f);
            p.lineTo (8.5f, 8.2f);
            p.lineTo (10.8f, 9.6f);
            break;

        case Icon::support:
        {
            // A rounded speech balloon with its tail at lower left, corners made with quadratic
            // curves.
            p.startNewSubPath (4.5f, 2.5f);
            p.lineTo (11.5f, 2.5f);
            p.quadraticTo (14.0f, 2.5f, 14.0f, 5.0f);
            p.lineTo (14.0f, 8.5f);
            p.quadraticTo (14.0f, 11.0f, 11.5f, 11.0f);
            p.lineTo (8.0f, 11.0f);
            p.lineTo (4.8f, 14.0f);
            p.lineTo (4.8f, 11.0f);
            p.quadraticTo (2.0f, 11.0f, 2.0f, 8.5f);
            p.lineTo (2.0f, 5.0f);
            p.quadraticTo (2.0f, 2.5f, 4.5f, 2.5f);
            p.closeSubPath();
            for (float x : { 5.3f, 8.0f, 10.7f })
            {
                // As with help's dot, these near-zero segments stroke as three dots.
                p.startNewSubPath (x, 6.8f);
                p.lineTo (x, 6.9f);
            }
            break;
        }

        case Icon::caretDown:
            p.startNewSubPath (4.5f, 6.2f);
            p.lineTo (8.0f, 9.7f);
            p.lineTo (11.5f, 6.2f);
            break;
    }

    return p;
}

void cornerTo (juce::Path& p, float cornerX, float cornerY, float endX, float endY)
{
    // quarter circle from the current point to (endX, endY) around the corner point
    constexpr float k = 0.5523f;
    // Each control point is pulled from its end toward the corner by k of the distance: from (10,
    // 0) around (14, 0) to (14, 4) gives controls (12.21, 0) and (14, 1.79).
    auto start = p.getCurrentPosition();
    p.cubicTo (start.x + (cornerX - start.x) * k, start.y + (cornerY - start.y) * k,
               endX + (cornerX - endX) * k, endY + (cornerY - endY) * k,
               endX, endY);
}
} // namespace

juce::Path iconPath (Icon icon, juce::Rectangle<float> box)
{
    auto p = iconDesign (icon);
    // Each axis is scaled on its own, so a box that is not square stretches the icon; a 20 x 20
    // box at (x, y) puts grid point 8 at x + 10.
    p.applyTransform (juce::AffineTransform::scale (box.getWidth() / 16.0f, box.getHeight() / 16.0f)
                          .translated (box.getX(), box.getY()));
    return p;
}

void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour, float strokeWidth)
{
    g.setColour (colour);
    // Rounded caps and joins are what turn the icons' tiny segments into dots.
    g.strokePath (iconPath (icon, box), juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void iconButton (juce::Graphics& g, juce::Rectangle<float> frame, Icon icon, float iconSize, Look look, juce::Colour iconColour)
{
    // The hover pad is the smallest of width - 2, height - 6 and 28: a 32 x 30 frame gives a
    // 24-pixel pad.
    auto side = juce::jmin (frame.getWidth() - 2.0f, frame.getHeight() - 6.0f, 28.0f);
    auto pad = juce::Rectangle<float> (side, side).withCentre (frame.getCentre());

    // Only over and down draw a pad; other looks draw the bare icon.
    if (look == Look::over || look == Look::down)
    {
        g.setColour (look == Look::over ? juce::Colours::white.withAlpha (0.07f) : juce::Colours::black.withAlpha (0.3f));
        g.fillRoundedRectangle (pad, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (look == Look::over ? 0.06f : 0.03f));
        g.drawRoundedRectangle (pad.reduced (0.5f), 5.5f, 1.0f);
    }

    auto box = juce::Rectangle<float> (iconSize, iconSize).withCentre (frame.getCentre());
    // The pressed look sits half a pixel lower.
    if (look == Look::down)
        box = box.translated (0.0f, 0.5f);

    // Icons 15 pixels or larger get a 1.7 stroke, smaller ones 1.5.
    drawIcon (g, icon, box, iconColour, iconSize >= 15.0f ? 1.7f : 1.5f);
}

void shadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, path);
}

void panel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    // Both ends share x 0, so the gradient runs purely top to bottom across the area.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRect (area);
}

void well (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);

    // a faint lit edge below the recess
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // Drawn before the fill and one pixel lower, so the fill hides all of this edge except the row
    // beneath the recess.
    g.drawRoundedRectangle (area.translated (0.0f, 1.0f).reduced (0.5f), corner, 1.0f);

    g.setColour (fill);
    g.fillPath (p);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (p);
        // Clipped to the rounded shape, a shadow fades from 45% black to clear over the top seven
        // pixels to make the recess look sunken.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0.0f, area.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, area.getY() + 7.0f, false));
        g.fillRect (area.withHeight (8.0f));
    }

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The outline is inset half a pixel so its one-pixel line stays inside the shape, and the
    // corner shrinks to match.
    g.drawRoundedRectangle (area.reduced (0.5f), corner - 0.5f, 1.0f);
}

float knobAngle (float value)
{
    // Value is clamped to 0..1 and mapped linearly onto the sweep: 0.5 points straight up, 0.25
    // gives -67.5 degrees.
    return -knobSweep + 2.0f * knobSweep * juce::jlimit (0.0f, 1.0f, value);
}

void knob (juce::Graphics& g, juce::Point<float> c, const KnobStyle& style, float value, KnobState state, const Theme& theme)
{
    const bool off = state == KnobState::off;
    const auto angle = knobAngle (value);
    const juce::PathStrokeType ringStroke (style.ringWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (c.x, c.y, style.ringRadius, style.ringRadius, 0.0f, -knobSweep, knobSweep, true);
    // Hover and drag brighten the unfilled track.
    g.setColour (state == KnobState::hover || state == KnobState::drag ? juce::Colour (0xff30323a) : juce::Colour (0xff25272d));
    g.strokePath (track, ringStroke);

    // Bipolar knobs fill from the top rather than from the start of the sweep; jmin and jmax order
    // the angles, so a bipolar value of 0.25 fills from -67.5 degrees back to 0.
    const float from = style.bipolar ? 0.0f : -knobSweep;
    // At the fill's starting point no arc is drawn, so the rounded cap does not leave a dot at
    // value 0, or at 0.5 on a bipolar knob.
    if (std::abs (angle - from) > 0.005f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, style.ringRadius, style.ringRadius, 0.0f, juce::jmin (from, angle), juce::jmax (from, angle), true);
        auto colour = off ? Palette::textFaint : (state == KnobState::drag ? theme.accentBright : theme.accent);
        g.setColour (colour);
        g.strokePath (arc, ringStroke);
    }

    const float r = style.bodyRadius;
    juce::Path body;
    body.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    // Shadow blur is 35% of the body radius, at least 2, dropped 12% of it, at least 1: radius 20
    // gives blur 7 and offset 2.
    shadow (g, body, juce::Colours::black.withAlpha (0.7f), juce::jmax (2, juce::roundToInt (r * 0.35f)),
            { 0, juce::jmax (1, juce::roundToInt (r * 0.12f)) });

    auto top = off ? juce::Colour (0xff2a2c32) : (state == KnobState::normal ? juce::Colour (0xff3a3d45) : juce::Colour (0xff41444d));
    auto bottom = off ? juce::Colour (0xff1c1d21) : juce::Colour (0xff202227);
    g.setGradientFill (juce::ColourGradient (top, c.x, c.y - r, bottom, c.x, c.y + r, false));
    g.fillPath (body);

    // rim: lit from above
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (off ? 0.06f : 0.14f), c.x, c.y - r,
                                             juce::Colours::white.withAlpha (0.0f), c.x, c.y + r * 0.3f, false));
    // The rim gradient fades out 0.3 radius below the centre, so only the upper rim shows; the
    // ellipse is inset half a pixel to keep its stroke inside the body.
    g.drawEllipse (c.x - r + 0.5f, c.y - r + 0.5f, 2 * r - 1.0f, 2 * r - 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 0.8f);

    if (style.showPointer)
    {
        // Angle 0 gives (0, -1), straight up, because screen y grows downward; the pointer runs
        // from 32% to 80% of the radius.
        auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
        juce::Path pointer;
        pointer.startNewSubPath (c + dir * (r * 0.32f));
        pointer.lineTo (c + dir * (r * 0.8f));
        g.setColour (off ? Palette::textDim : Palette::textBright);
        g.strokePath (pointer, juce::PathStrokeType (juce::jmax (1.4f, r * 0.11f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// The outline runs clockwise from just after the top-left corner, inserting the tail in the top
// edge left to right or in the bottom edge right to left; c is the corner radius and tailX an
// absolute x, used as given.
juce::Path bubble (juce::Rectangle<float> body, float c, Tail tail, float tailX, float tailWidth, float tailHeight)
{
    const float x = body.getX(), y = body.getY(), r = body.getRight(), b = body.getBottom();
    const float hw = tailWidth * 0.5f;
    juce::Path p;

    // Starting after the first corner lets the last cornerTo end exactly back at the start point.
    p.startNewSubPath (x + c, y);
    if (tail == Tail::up)
    {
        p.lineTo (tailX - hw, y);
        p.lineTo (tailX, y - tailHeight);
        p.lineTo (tailX + hw, y);
    }
    p.lineTo (r - c, y);
    cornerTo (p, r, y, r, y + c);
    p.lineTo (r, b - c);
    cornerTo (p, r, b, r - c, b);
    if (tail == Tail::down)
    {
        p.lineTo (tailX + hw, b);
        p.lineTo (tailX, b + tailHeight);
        p.lineTo (tailX - hw, b);
    }
    p.lineTo (x + c, b);
    cornerTo (p, x, b, x, b - c);
    p.lineTo (x, y + c);
    cornerTo (p, x, y, x + c, y);
    p.closeSubPath();
    return p;
}

void valueBubble (juce::Graphics& g, juce::Rectangle<float> body, Tail tail, float tailX)
{
    // The tail, 9 wide and 5 tall, sticks out of body, so the caller must leave room for it.
    auto p = bubble (body, 4.0f, tail, tailX, 9.0f, 5.0f);
    g.setColour (Palette::popup.withAlpha (0.97f));
    g.fillPath (p);
    g.setColour (Palette::outline);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

void tooltip (juce::Graphics& g, const Typography& type, const Theme& theme, juce::Rectangle<float> frame,
              const juce::String& title, const juce::String& text, Tail tail, float targetX)
{
    constexpr float tailHeight = 6.0f;
    // The 4.5-pixel margin keeps the shadow inside the frame, and the tail side loses the tail
    // height so its tip stays inside too.
    auto body = frame.reduced (4.5f);

    if (tail == Tail::up)
        body.removeFromTop (tailHeight);
    else if (tail == Tail::down)
        body.removeFromBottom (tailHeight);

    // The tail needs 14 pixels to each body edge: with a body from 10 to 210 a target at 20 is too
    // close, so the tail is dropped and the body regains its 6 pixels.
    if (targetX < body.getX() + 14.0f || targetX > body.getRight() - 14.0f)
    {
        // the target lies beside the bubble: no pointer
        body = frame.reduced (4.5f);
        tail = Tail::none;
    }

    auto path = bubble (body, 6.0f, tail, targetX, 12.0f, tailHeight);
    shadow (g, path, juce::Colours::black.withAlpha (0.5f), 4, { 0, 1 });
    g.setColour (Palette::popup.withAlpha (0.98f));
    g.fillPath (path);
    g.setColour (Palette::outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));

    const float padX = 11.0f;
    const float textWidth = body.getWidth() - 2.0f * padX;
    const float titleCap = 7.0f;
    const float titleGap = 7.5f;

    // the largest text that fits, then the whole block centred in the bubble
    float cap = 7.0f;
    juce::StringArray lines;
    float lineHeight = 0, blockHeight = 0;

    // The text cap height starts at 7 and drops by 0.2 until the block fits the body less 8-pixel
    // margins top and bottom, or until it reaches about 5.6, where it stops even if the text still
    // overflows.
    for (;; cap -= 0.2f)
    {
        lines = type.wrap (text, Typography::regular, cap, textWidth);
        // Line spacing is 1.9 cap heights rounded to a whole pixel: cap 7 gives 13.
        lineHeight = std::round (cap * 1.9f);
        // The block is the title cap, the gap, the spacing of all but the last line and the last
        // line's cap: three lines at cap 7 make 47.5.
        blockHeight = titleCap + titleGap + (float) (lines.size() - 1) * lineHeight + cap;

        if (blockHeight <= body.getHeight() - 16.0f || cap <= 5.6f)
            break;
    }

    // The block is centred but starts at least 8 pixels into the body, on a whole pixel.
    const float top = std::round (body.getY() + juce::jmax (8.0f, (body.getHeight() - blockHeight) * 0.5f));
    const float titleBaseline = top + titleCap;

    // accent tick before the title
    g.setColour (theme.accent);
    // A 2-pixel tick as tall as the title's capitals; the title starts 6 pixels to its right.
    g.fillRoundedRectangle (body.getX() + padX, titleBaseline - titleCap, 2.0f, titleCap, 1.0f);
    type.drawOnBaseline (g, title.toUpperCase(), body.getX() + padX + 6.0f, titleBaseline, Typography::semiBold,
                         titleCap, Palette::textBright, juce::Justification::left, 0.1f);

    // The first body line sits one gap plus its own cap height below the title baseline.
    float baseline = titleBaseline + titleGap + cap;
    for (auto& line : lines)
    {
        type.drawOnBaseline (g, line, body.getX() + padX, baseline, Typography::regular, cap, juce::Colour (0xffc5c8d2));
        baseline += lineHeight;
    }
}

void textButton (juce::Graphics& g, const Typography& type, const Theme& theme, juce::Rectangle<float> body,
                 const juce::String& label, ButtonStyle style, Look look)
{
    juce::Colour fill, edge, ink;

    // Disabled overrides every style with the same dim colours.
    if (look == Look::disabled)
    {
        fill = juce::Colour (0xff18191d);
        edge = juce::Colour (0xff2a2c32);
        ink = Palette::textFaint;
    }
    else
    {
        switch (style)
        {
            case ButtonStyle::neutral:
                fill = look == Look::over ? juce::Colour (0xff272930) : (look == Look::down ? juce::Colour (0xff15161a) : juce::Colour (0xff1e2025));
                edge = look == Look::over ? juce::Colour (0xff4b4e58) : Palette::outline;
                ink = look == Look::down ? Palette::text : Palette::textBright;
                break;
            case ButtonStyle::primary:
                // The pressed primary button blends 45% of the way toward accentDeep.
                fill = look == Look::over ? theme.accentBright : (look == Look::down ? theme.accent.interpolatedWith (theme.accentDeep, 0.45f) : theme.accent);
                edge = fill.darker (0.3f);
                ink = theme.onAccent;
                break;
            case ButtonStyle::outlined:
                fill = look == Look::over ? theme.accent.withAlpha (0.14f) : (look == Look::down ? theme.accent.withAlpha (0.24f) : juce::Colour (0xff1e2025));
                edge = look == Look::over ? theme.accentBright : theme.accent;
                ink = look == Look::over ? theme.accentBright : theme.accent;
                break;
            case ButtonStyle::danger:
                fill = look == Look::over ? Palette::danger.brighter (0.18f) : (look == Look::down ? Palette::danger.darker (0.35f) : Palette::danger);
                edge = fill.darker (0.3f);
                ink = juce::Colours::white;
                break;
        }
    }

    juce::Path p;
    p.addRoundedRectangle (body, 6.0f);
    // Only raised looks cast a shadow; pressed and disabled buttons sit flat.
    if (look != Look::disabled && look != Look::down)
        shadow (g, p, juce::Colours::black.withAlpha (0.45f), 3, { 0, 1 });

    g.setColour (fill);
    g.fillPath (p);

    // The sheen fades to clear at the vertical centre, on filled styles only.
    if (look != Look::disabled && (style == ButtonStyle::primary || style == ButtonStyle::danger))
    {
        // soft sheen on the filled buttons
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), 0.0f, body.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, body.getCentreY(), false));
        g.fillPath (p);
    }

    g.setColour (edge);
    g.drawRoundedRectangle (body.reduced (0.5f), 5.5f, 1.0f);

    // The label starts at cap 7.5 and shrinks to fit the width less 8 pixels each side; the
    // pressed look drops it half a pixel.
    auto cap = type.fitCapHeight (label, Typography::semiBold, 7.5f, body.getWidth() - 16.0f, 0.12f);
    type.drawLine (g, label, body.translated (0.0f, look == Look::down ? 0.5f : 0.0f), Typography::semiBold, cap, ink,
                   juce::Justification::centred, 0.12f);
}

void logoMark (juce::Graphics& g, juce::Point<float> c, float radius, juce::Colour ring, juce::Colour wave)
{
    g.setColour (ring);
    // The ring's stroke is 16% of the radius.
    g.drawEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius, radius * 0.16f);

    juce::Path p;
    const float w = radius * 0.62f, a = radius * 0.34f;
    // 49 points span 0.62 radius each side of the centre; sin(pi t) pins both ends to the centre
    // line, and with y subtracted the first half of the wave rises on screen.
    for (int i = 0; i <= 48; ++i)
    {
        auto t = (float) i / 48.0f;
        auto x = c.x - w + 2 * w * t;
        auto y = c.y - a * std::sin (2 * pi * t) * std::sin (pi * t);
        if (i == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }

    g.setColour (wave);
    g.strokePath (p, juce::PathStrokeType (radius * 0.15f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

Look lookForRow (int row)
{
    // Row 1 is over and row 2 down; row 0 and any other row are normal.
    return row == 1 ? Look::over : (row == 2 ? Look::down : Look::normal);
}

void pluginLogo (juce::Graphics& g, const Typography& type, const Theme& theme, int row, const LogoLayout& layout)
{
    // Rows 0 to 2 are the on states and later rows the off states, with row % 3 picking the look:
    // row 4 is off and over, so the mark uses Palette::text and the white word is blended 40%
    // toward textDim.
    const bool on = row < 3;
    const auto look = lookForRow (row % 3);
    auto mark = on ? theme.accent : Palette::textDim;
    auto word = Palette::textBright;
    if (look == Look::over)
    {
        mark = on ? theme.accentBright : Palette::text;
        word = juce::Colours::white;
    }
    else if (look == Look::down)
    {
        // The pressed look darkens the mark and softens the word.
        mark = mark.darker (0.3f);
        word = Palette::text;
    }
    if (! on)
        word = word.interpolatedWith (Palette::textDim, 0.4f);

    // The ring takes the mark colour and the wave the word colour; the subtitle uses the mark
    // colour too.
    logoMark (g, layout.markCentre, layout.markRadius, mark, word);
    type.drawOnBaseline (g, layout.name, layout.nameBaseline.x, layout.nameBaseline.y, Typography::bold,
                         layout.nameSize, word, juce::Justification::left, 0.06f);
    type.drawOnBaseline (g, layout.subtitle, layout.subtitleBaseline.x, layout.subtitleBaseline.y, Typography::semiBold,
                         layout.subtitleSize, mark, juce::Justification::left, layout.subtitleTracking);
}
} // namespace Widgets
