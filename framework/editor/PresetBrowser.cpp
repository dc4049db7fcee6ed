/*
 * Builds and runs the preset pop-up: a scrolling column of header and preset rows inside a fixed
 * panel, rebuilt from the preset manager whenever its list changes. A row click loads that preset
 * through the undo manager and hides the browser. A trash click passes the preset id to
 * onDeleteRequest and also hides it. scrollToPreset finds a row by id and centres it.
 */
#include "PresetBrowser.h"

#include "HeaderItem.h"
#include "PresetErrorAlert.h"

#include <presets/PresetManager.h>
#include <processor/LoadPresetAction.h>
#include <processor/QeloAudioProcessor.h>

PresetBrowser::PresetBrowser (QeloAudioProcessor& p, juce::UndoManager& u)
    : processor (&p)
    , presetManager (&p.getPresetManager())
    , undoManager (&u)
{
    panel.setBounds (419, 67, 289, 273);

    // The viewport is inset 5 pixels top and bottom within the panel. The content is the viewport
    // width less the scroll bar, and its height of 100 is replaced by rebuild.
    viewport.setBounds (0, 5, panel.getWidth(), juce::jmax (panel.getHeight() - 10, 0));
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (12);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (textColour));
    content.setBounds (content.getX(), content.getY(), viewport.getWidth() - viewport.getScrollBarThickness(), 100);
    panel.addAndMakeVisible (viewport);

    rebuild();
    // Listening starts after the first build, and the destructor removes the listener before the
    // rows are deleted.
    presetManager->addListener (this);
}

PresetBrowser::~PresetBrowser()
{
    presetManager->removeListener (this);
    items.clear();
}

void PresetBrowser::rebuild()
{
    // Deleting the owned rows also takes them out of content.
    items.clear();

    juce::String lastGroup;
    int y = 0;

    for (const auto& preset : presetManager->getPresets())
    {
        // Presets of one group must be adjacent in the list; a group that reappears after another
        // gets a second header.
        if (preset.group != lastGroup)
        {
            auto* header = items.add (new HeaderItem (preset.group));
            header->setTopLeftPosition (rowX, y);
            content.addAndMakeVisible (header);
            y += header->getHeight();
            lastGroup = preset.group;
        }

        auto* row = new PresetItem (presetManager, preset);
        items.add (row);
        // The preset info is captured by value, so the handler still holds it when the row is
        // clicked.
        row->onClick = [this, preset]
        { selectPreset (preset); };
        row->onDelete = [this, id = preset.id]
        {
            if (onDeleteRequest != nullptr)
                onDeleteRequest (id);
            setVisible (false);
        };
        row->setTopLeftPosition (rowX, y);
        content.addAndMakeVisible (row);
        y += row->getHeight();
    }

    // The content height is the sum of the row heights. For example, one header (50) and three
    // presets (30 each) give 140.
    content.setSize (content.getWidth(), y);
}

void PresetBrowser::selectPreset (const PresetInfo& preset)
{
    undoManager->beginNewTransaction ("Select preset " + preset.name);

    // Only PresetException is caught. The browser hides whether or not the load worked.
    try
    {
        undoManager->perform (new LoadPresetAction (*processor, preset.id));
    }
    catch (const PresetException& e)
    {
        showPresetErrorAlert (e.message);
    }

    setVisible (false);
}

PresetItem* PresetBrowser::findItem (int presetId) const
{
    // Header rows fail the cast and are skipped.
    for (auto* item : items)
        if (auto* row = dynamic_cast<PresetItem*> (item); row != nullptr && row->info.id == presetId)
            return row;

    return nullptr;
}

void PresetBrowser::scrollToPreset (int presetId)
{
    if (auto* row = findItem (presetId))
        viewport.setViewPosition (0, row->getY() - (viewport.getHeight() - row->getHeight()) / 2);
}
