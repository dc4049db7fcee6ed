#pragma once

#include "PresetItem.h"

#include <presets/PresetChangeListener.h>
#include <ui/PopUpModal.h>

#include <functional>

class PresetManager;
class QeloAudioProcessor;

/** The pop-up list of presets: one header row per group and one row per preset, in the preset
    manager's order. A click on a row loads that preset as one undoable step and closes the
    browser; a user row's trash button asks the editor (onDeleteRequest) to delete the preset. */
class PresetBrowser : public PopUpModal,
                      public PresetChangeListener
{
public:
    PresetBrowser (QeloAudioProcessor& processor, juce::UndoManager& undoManager);
    ~PresetBrowser() override;

    /** Rebuilds every row from the manager's list. */
    void rebuild();
    void presetListChanged() override { rebuild(); }

    /** Centres the row of the preset in the viewport; nothing when no row has that id. */
    void scrollToPreset (int presetId);

    PresetItem* findItem (int presetId) const;

    /** Loads the preset as one undo transaction "Select preset " + name, then hides. A preset that
        cannot be loaded is reported in an "Error" alert. */
    void selectPreset (const PresetInfo& preset);

    std::function<void (int)> onDeleteRequest;
    QeloAudioProcessor* processor = nullptr;
    PresetManager* presetManager = nullptr;
    juce::UndoManager* undoManager = nullptr;
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<juce::Component> items;

    static constexpr int rowX = 12;
    static constexpr juce::uint32 textColour = 0xffa3a6b5;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
