#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class QeloToneAudioProcessorEditor;
class PopUpModal;

/** The tone editor's layout in the 420 x 625 base layout, as data: every component with its
    name, image, place and parent in the order it is added (a later one lies above an earlier one
    of the same parent), then the value pop-ups, the tooltips and the pop-up panels.
    QeloToneAudioProcessorEditor::setupGraphics walks these tables. */
namespace ToneEditorLayout
{
using Editor = QeloToneAudioProcessorEditor;

enum class Parent
{
    editor,
    creditScreen
};

struct Placement
{
    const char* name;
    const char* image; // sprite or image; null for a component that draws itself
    int x, y;
    int width, height; // 0 x 0: the size of one frame of the image
    Parent parent;
    juce::Component& (*component) (Editor&);
};

struct ValueEditorPlacement
{
    enum Kind
    {
        slider,    // the slider's own pop-up
        curvePoint // a pop-up of the curve point with this index
    };

    Kind kind;
    const char* target; // the slider's component name, or the point's parameter id
    int index;          // the curve point
    const char* sprite;
    int x, y;
    int textOffsetY;       // the value field moved down by this
    float textPointHeight; // the field's font size: 11, or less where the widest text needs it
};

struct TooltipPlacement
{
    const char* image;
    int x, y;
    juce::Array<juce::Component*> (*targets) (Editor&);
};

struct PopUpPlacement
{
    const char* name;
    juce::Rectangle<int> panel;
    PopUpModal* (*popUp) (Editor&);
};

const std::vector<Placement>& components();
const std::vector<ValueEditorPlacement>& valueEditors();
const std::vector<TooltipPlacement>& tooltips();
const std::vector<PopUpPlacement>& popUps();

/** The curve view's geometry reference: its left edge is the mid point's rest position, its width
    the distance between points, its top the 0 dB line and its height 6 dB. */
inline const juce::Rectangle<int> curveReference { 217, 280, 75, 19 };

/** The drop-down chevron that the background draws at the right end of the preset bar, inside
    the band right of the preset name that the name keeps free (the pixels it paints). */
inline const juce::Rectangle<int> presetArrow { 258, 28, 6, 4 };
} // namespace ToneEditorLayout
