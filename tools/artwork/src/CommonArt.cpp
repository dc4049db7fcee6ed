/*
 * Builds the painters for the images both editors share and stores each in the ArtSet under its
 * image name. A painter draws one frame of a sheet, and the frame's row chooses the state it
 * shows; for most buttons that is a Look, and for the size buttons it is selection and hover.
 * Small helpers wrap the common button drawing with a per-row mapping. Several painters capture
 * the Typography by reference and copy the Theme, so the Typography must outlive the ArtSet.
 */
#include "Art.h"
#include "Widgets.h"

using namespace Widgets;

namespace CommonArt
{
namespace
{
// rowLook turns the frame's row into a look and an icon colour; the icon, its size and the mapping
// are copied into the painter.
Painter headerButton (Icon icon, float iconSize, std::function<std::pair<Look, juce::Colour> (int row)> rowLook)
{
    return [=] (juce::Graphics& g, const Frame& f)
    {
        auto [look, colour] = rowLook (f.row);
        iconButton (g, f.bounds(), icon, iconSize, look, colour);
    };
}

// A disabled row is drawn with the normal look in the faint text colour; hover brightens the text.
std::pair<Look, juce::Colour> plainRow (Look look)
{
    switch (look)
    {
        case Look::over:
            return { look, Palette::textBright };
        case Look::down:
            return { look, Palette::text };
        case Look::disabled:
            return { Look::normal, Palette::textFaint };
        case Look::normal:
            break;
    }

    return { look, Palette::text };
}

Painter sizeButton (const Typography& type, const Theme& theme, juce::String label)
{
    // type is held by reference while theme and label are copied.
    return [&type, theme, label] (juce::Graphics& g, const Frame& f)
    {
        // row 0: other sizes, row 1: the current size and hover, row 2: pressed
        auto colour = f.row == 0 ? Palette::textDim : (f.row == 1 ? theme.accent : theme.accentDeep.brighter (0.3f));
        auto cap = type.fitCapHeight (label, Typography::semiBold, 7.0f, f.width, 0.06f);
        auto area = f.bounds().withTrimmedBottom (4.0f);
        type.drawLine (g, label, area, Typography::semiBold, cap, colour, juce::Justification::centred, 0.06f);

        // Only row 1 gets a one-pixel accent underline, placed 3 pixels above the frame's bottom
        // edge.
        if (f.row == 1)
        {
            g.setColour (theme.accent.withAlpha (0.8f));
            g.fillRect (juce::Rectangle<float> (0.0f, f.height - 3.0f, f.width, 1.0f));
        }
    };
}

Painter dialogButton (const Typography& type, const Theme& theme, juce::String label, ButtonStyle style)
{
    return [&type, theme, label, style] (juce::Graphics& g, const Frame& f)
    {
        // Row 3 is disabled; rows 0 to 2 take the look lookForRow gives them.
        auto look = f.row == 3 ? Look::disabled : lookForRow (f.row);
        textButton (g, type, theme, f.bounds().reduced (4.0f, 6.0f), label, style, look);
    };
}
} // namespace

void add (ArtSet& art, const Typography& type, const Theme& theme, float iconSize, DialogTooltipTargets targets)
{
    // jlimit clamps the row, so rows past 3 reuse the disabled look and negative rows the normal
    // one.
    auto undoRows = [] (int row)
    {
        static const Look looks[] = { Look::normal, Look::over, Look::down, Look::disabled };
        return plainRow (looks[juce::jlimit (0, 3, row)]);
    };
    art["undo-button"] = headerButton (Icon::undo, iconSize, undoRows);
    art["redo-button"] = headerButton (Icon::redo, iconSize, undoRows);

    // row 0 is never selected by the editor; it shows the save button greyed out
    art["save-button"] = headerButton (Icon::save, iconSize, [] (int row)
                                       {
        static const Look looks[] = { Look::disabled, Look::normal, Look::over, Look::down };
        return plainRow (looks[juce::jlimit (0, 3, row)]); });

    art["tooltip-button"] = headerButton (Icon::help, iconSize, [theme] (int row)
                                          {
        // Rows 0 to 2 show tooltips on in accent colours and rows 3 to 5 the plain colours; row %
        // 3 gives both sets the same look order, so row 4 takes lookForRow (1).
        auto look = lookForRow (row % 3);
        if (row < 3)   // tooltips on
            return std::pair<Look, juce::Colour> (look, look == Look::over ? theme.accentBright : theme.accent);
        return plainRow (look); });

    art["gui-size-xs"] = sizeButton (type, theme, "XS");
    art["gui-size-s"] = sizeButton (type, theme, "S");
    art["gui-size-default"] = sizeButton (type, theme, "DEFAULT");
    art["gui-size-l"] = sizeButton (type, theme, "L");
    art["gui-size-xl"] = sizeButton (type, theme, "XL");

    art["close-button"] = [theme] (juce::Graphics& g, const Frame& f)
    {
        auto colour = f.row == 0 ? Palette::text : (f.row == 1 ? Palette::textBright : theme.accent);
        drawIcon (g, Icon::close, f.bounds().reduced (2.5f), colour, 1.6f);
    };

    art["cancel-button"] = dialogButton (type, theme, "CANCEL", ButtonStyle::neutral);
    art["delete-button"] = dialogButton (type, theme, "DELETE", ButtonStyle::danger);
    art["save-new-button"] = dialogButton (type, theme, "SAVE AS NEW", ButtonStyle::primary);
    art["overwrite-button"] = dialogButton (type, theme, "OVERWRITE", ButtonStyle::outlined);

    art["trash-button"] = [] (juce::Graphics& g, const Frame& f)
    {
        auto colour = f.row == 0 ? Palette::textDim : (f.row == 1 ? Palette::dangerText : Palette::danger);
        // The icon box is fixed at 14 by 14 and centred; the pressed row moves it half a pixel
        // down.
        auto box = juce::Rectangle<float> (14.0f, 14.0f).withCentre (f.bounds().getCentre());
        if (f.row == 2)
            box = box.translated (0.0f, 0.5f);
        drawIcon (g, Icon::trash, box, colour, 1.4f);
    };

    // The value field sits at (4, 3) with a height of 18; the pointer shows the control below.
    art["value-editor"] = [] (juce::Graphics& g, const Frame& f)
    {
        // The bubble is inset by half a pixel and is 23 high; its tail points down from the
        // frame's centre.
        valueBubble (g, { 0.5f, 0.5f, f.width - 1.0f, 23.0f }, Tail::down, f.width * 0.5f);
    };

    // type is held by reference, so it must outlive this painter.
    art["illegal-character-error"] = [&type] (juce::Graphics& g, const Frame& f)
    {
        const juce::String text = juce::CharPointer_UTF8 ("Names cannot contain  \" # @ , ; : < > * ^ | ? \\ /");
        auto cap = type.fitCapHeight (text, Typography::medium, 6.6f, f.width - 1.0f);
        type.drawLine (g, text, f.bounds(), Typography::medium, cap, Palette::dangerText, juce::Justification::centredLeft);
    };

    // The tooltip's tail points up at an x taken from targets, so the art follows the dialog's
    // button layout.
    art["overwrite-tooltip"] = [&type, theme, targets] (juce::Graphics& g, const Frame& f)
    {
        tooltip (g, type, theme, f.bounds(), "Overwrite",
                 "Factory presets cannot be overwritten. Choose a new name to save your settings as a user preset.",
                 Tail::up, targets.overwriteX);
    };

    art["tooltip-save-new-inactive"] = [&type, theme, targets] (juce::Graphics& g, const Frame& f)
    {
        tooltip (g, type, theme, f.bounds(), "Save as new",
                 "A preset with this name already exists. Type a new name, or overwrite the user preset of this name.",
                 Tail::up, targets.saveNewX);
    };
}
} // namespace CommonArt
