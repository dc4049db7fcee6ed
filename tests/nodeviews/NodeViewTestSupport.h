#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeviewtest
{
/** Installs the node views for one test and takes them away again afterwards, so that no test
    depends on another having installed them. */
struct ScopedNodeViews
{
    ScopedNodeViews();
    ~ScopedNodeViews();
};

/** Keeps Xlib from ending the process over a failed request. JUCE installs its own handler only
    in stand-alone apps; without a window manager on the display it asks for window-manager
    properties that do not exist, which Xlib's default handler treats as fatal. */
void ignoreXErrors();

/** The component painted at a display scale (1 or 2 physical pixels per logical pixel). */
juce::Image render (juce::Component& component, float scale = 1.0f);

/** Saves renders at 1x and 2x as <name>@1x.png and <name>@2x.png under the build tree. */
void saveSnapshots (juce::Component& component, const juce::String& name);

/** How far a pixel has moved from the background towards a colour: 0 = background, 1 = the
    colour, as the projection of their difference in RGB. */
float coverage (juce::Colour pixel, juce::Colour target, juce::Colour background);

/** The row of a column where the colour covers most within [fromY, toY], and that coverage. */
struct ColumnMatch
{
    int y = -1;
    float coverage = 0.0f;
};
ColumnMatch bestRowInColumn (const juce::Image& image, int x, int fromY, int toY, juce::Colour target, juce::Colour background);

/** The component that shows a tree row (the row kind's component or the custom view), or null
    when the tree has made none yet. */
juce::Component* rowComponent (juce::TreeView& tree, int row);

/** Pumps messages until the tree has made the components of its first rows. */
bool waitForRows (juce::TreeView& tree, int numRows);
} // namespace nodeviewtest
