#pragma once

#include "PresetBrowser.h"
#include "PresetName.h"
#include "QeloLookAndFeel.h"
#include "SavePresetDialog.h"
#include <presets/PresetChangeListener.h>

#include <ui/DialogBox.h>
#include <ui/ImageComponent.h>
#include <ui/SpriteButton.h>
#include <ui/Tooltip.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class PresetManager;
class QeloAudioProcessor;

/** The editor every product editor derives from: the header bar (logo, undo, redo, preset name,
    previous, next, save, tooltip switch, power), the preset browser, the save and delete dialogs,
    the credit screen with the size buttons, the editor's undo manager and look-and-feel.

    It is a plain component at the product's base layout size; ResizableEditor holds and scales
    it. Nothing but the constructor runs until initialise, which calls the extension points in
    this order: setupPresetComponents, setupComponents, setupGraphics, connectButtons,
    setupCreditScreen, layoutComponents. Message thread only, except parameterValueChanged. */
class QeloAudioProcessorEditor : public juce::Component,
                                 public juce::AudioProcessorParameter::Listener,
                                 public juce::ChangeListener,
                                 public juce::Timer
{
public:
    /** Sets the base layout size (420 x 625 tone, 790 x 434 rider) and the look-and-feel. */
    QeloAudioProcessorEditor (QeloAudioProcessor& processor, int baseWidth, int baseHeight);
    ~QeloAudioProcessorEditor() override;

    /** Runs the set-up once; the product's createEditor calls it right after the wrapper is made. */
    void initialise();

    //==============================================================================
    /** The product's layout: names, sprites and positions of every member, the pop-ups included. */
    virtual void setupGraphics() = 0;
    /** Binds the product's controls to parameters with this editor's undoManager. */
    virtual void setupComponents() = 0;
    /** Geometry that derives from the layout. */
    virtual void layoutComponents() = 0;
    /** Creates and wires the preset browser, the save dialog and the delete dialog. */
    virtual void setupPresetComponents();
    /** Wires the credit screen's buttons, version label and size buttons, and adds it hidden. */
    virtual void setupCreditScreen();
    /** Products grey out their own controls while the plug-in is off. */
    virtual void setPoweredOff (bool isOff);

    //==============================================================================
    /** Steps through the preset list (-1 or +1), wrapping, as one undo transaction; right after a
        step the same way whose preset failed to load, from that preset. */
    void changePreset (int delta);
    void showPresetBrowser (const juce::MouseEvent& e);
    void showDeletePresetDialog (int presetId);
    /** Deletes the file of the preset and rescans; not undoable. Hides the delete dialog. */
    void deleteUserPreset (int presetId);
    /** Opens the user guide with the system's viewer, or warns that it could not. */
    void openUserGuide();
    /** Common application data, then the maker, the product and the guide's file name; empty when
        the folder is unknown. */
    juce::File getUserGuideFile() const;
    /** Switches "globalEnable" as one host gesture, without an undo step. */
    void togglePower();

    void updatePowerState (bool force);
    void updateUndoRedoButtons();
    void updateUiScaleButtons();
    void updateTooltipsEnabled();
    void connectButtons();

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override {}

    /** Any thread. Products that replace it call it for "globalEnable". On the message thread the
        power state follows at once; elsewhere (host automation on the audio thread) only a flag is
        set, which the timer picks up, so nothing allocates or waits there. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Every 16 ms: the pending power state, and the focus watch that hides the browser once the
        keyboard focus has been outside the editor for more than 10 ticks. */
    void timerCallback() override;

    //==============================================================================
    juce::UndoManager undoManager { 1000000, 200 };
    QeloAudioProcessor& processor;
    QeloLookAndFeel lookAndFeel;
    PresetManager* presetManager = nullptr;

    ImageComponent backgroundImage;
    ImageComponent glareImage;
    ImageComponent bypassImage;
    SpriteButton pluginLogoButton;
    SpriteButton bypassButton;
    SpriteButton undoButton, redoButton;
    SpriteButton tooltipToggleButton;
    PresetName presetName;
    SpriteButton presetPrevButton, presetNextButton;
    SpriteButton presetSaveButton;
    std::unique_ptr<SavePresetDialog> savePresetDialog;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<DialogBox> deletePresetDialog;
    juce::OwnedArray<Tooltip> tooltips;

    juce::Component creditScreen;
    ImageComponent creditScreenBackground;
    SpriteButton creditCloseButton, creditPdfButton, creditSupportButton, creditUpdateButton;
    juce::Label creditVersionLabel;
    SpriteButton uiScaleButtons[5];

    juce::int64 unfocusedTicks = 0;
    bool poweredOff = false;

    //==============================================================================
    /** Product constants, from the product's ProductInfo; a product editor may change them in
        its constructor. The user guide lies in the folder named productName. */
    juce::String versionText;
    juce::String productName;
    juce::String userGuideFileName;
    juce::URL versionHistoryUrl;
    juce::URL supportUrl;

    static constexpr int uiScaleValues[5] = { 50, 80, 100, 120, 150 };
    static constexpr int timerIntervalMs = 16;
    static constexpr int unfocusedTicksBeforeHiding = 10;

private:
    std::atomic<bool> powerStatePending { false };

    // A step whose preset failed to load: its direction, the preset tried and the one current
    // then. The very next step the same way, from that preset, goes on from the one tried, so the
    // arrows pass a file that does not load; any other step, a load or an undo forgets it.
    struct FailedStep
    {
        int delta = 0;
        int triedId = 0;
        int fromId = 0;
    };
    FailedStep failedStep;

    /** Forgets the failed step whenever a preset becomes current (a load or selection, or the
        undo or redo of one). */
    struct PresetWatch : public PresetChangeListener
    {
        explicit PresetWatch (QeloAudioProcessorEditor& e)
            : editor (e)
        {
        }
        void presetChanged (PresetInfo) override { editor.failedStep = {}; }
        QeloAudioProcessorEditor& editor;
    };
    PresetWatch presetWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QeloAudioProcessorEditor)
};
