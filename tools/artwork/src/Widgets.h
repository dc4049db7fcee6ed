#pragma once

#include "Sheet.h"
#include "Theme.h"
#include "Typography.h"

/** Drawing pieces both editors are made of. All coordinates are base-image pixels. */
namespace Widgets
{
enum class Look
{
    normal,
    over,
    down,
    disabled
};

enum class Icon
{
    undo,
    redo,
    save,
    help,
    power,
    chevronLeft,
    chevronRight,
    close,
    trash,
    document,
    history,
    support,
    caretDown
};

enum class Tail
{
    none,
    up,
    down
};

/** The icon's stroke outline, fitted into a square box. */
juce::Path iconPath (Icon icon, juce::Rectangle<float> box);
void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour, float strokeWidth = 1.6f);

/** A header button: a soft square behind the icon while hovered or pressed. */
void iconButton (juce::Graphics& g, juce::Rectangle<float> frame, Icon icon, float iconSize,
                 Look look, juce::Colour iconColour);

void shadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset = {});

/** Recessed screen area with an inner shadow along its top edge. */
void well (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill = Palette::well);

/** Matte panel gradient over the whole area. */
void panel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom);

/** Rotary control: body, track ring and value arc. value 0..1; bipolar arcs start at the top. */
struct KnobStyle
{
    float bodyRadius, ringRadius, ringWidth;
    bool bipolar;
    bool showPointer = true;
};
enum class KnobState
{
    normal,
    hover,
    drag,
    off
};
void knob (juce::Graphics& g, juce::Point<float> centre, const KnobStyle& style, float value,
           KnobState state, const Theme& theme);
float knobAngle (float value); // radians, 0 at the top, clockwise

/** Rounded body with an optional small pointer centred on tailX. */
juce::Path bubble (juce::Rectangle<float> body, float corner, Tail tail, float tailX, float tailWidth = 11.0f, float tailHeight = 6.0f);

/** A value editor pop-up background. */
void valueBubble (juce::Graphics& g, juce::Rectangle<float> body, Tail tail, float tailX);

/** Picture tooltip: title and wrapped explanation in a dark bubble. targetX is where the
    tail points (ignored when it would not lie on the bubble). */
void tooltip (juce::Graphics& g, const Typography& type, const Theme& theme, juce::Rectangle<float> frame,
              const juce::String& title, const juce::String& text, Tail tail, float targetX);

enum class ButtonStyle
{
    neutral,
    primary,
    outlined,
    danger
};

/** A dialog button with a text label. */
void textButton (juce::Graphics& g, const Typography& type, const Theme& theme, juce::Rectangle<float> body,
                 const juce::String& label, ButtonStyle style, Look look);

/** The logo mark: a ring with a sound wave inside. */
void logoMark (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour ring, juce::Colour wave);

/** Look of the standard three-row buttons: rows normal, over, pressed. */
Look lookForRow (int row);

/** Where the logo button puts its mark and its two words. */
struct LogoLayout
{
    juce::Point<float> markCentre;
    float markRadius;
    const char* name;
    juce::Point<float> nameBaseline;
    float nameSize;
    const char* subtitle;
    juce::Point<float> subtitleBaseline;
    float subtitleSize, subtitleTracking;
};

/** The plug-in logo button: rows 0-2 powered on (normal, over, pressed), rows 3-5 off. */
void pluginLogo (juce::Graphics& g, const Typography& type, const Theme& theme, int row, const LogoLayout& layout);
} // namespace Widgets
