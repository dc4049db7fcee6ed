/*
 * The base plugin editor: it owns the undo manager, the preset controls (name, browser, save and
 * delete dialogs, previous and next buttons), the power button, the tooltip toggle and a credit
 * screen with UI scale buttons. After construction, initialise runs the setup steps in a fixed
 * order, with subclasses adding their controls through setupComponents and layoutComponents. It
 * then subscribes to every parameter and the settings file and starts the timer. The power
 * parameter may report from any thread: on the message thread the display updates at once,
 * otherwise a flag is set for timerCallback to handle. The timer also hides the preset browser
 * once focus has stayed outside the editor long enough.
 */
#include "QeloAudioProcessorEditor.h"

#include "PresetErrorAlert.h"

#include <presets/PresetManager.h>
#include <processor/KnownFolders.h>
#include <processor/LoadPresetAction.h>
#include <processor/ProductInfo.h>
#include <processor/QeloAudioProcessor.h>
#include <processor/SettingsFile.h>
#include <ui/GraphicsResource.h>

#include <iostream>

namespace
{
/** "Qelo Tone" gives "qelo-tone". */
juce::String urlSlug (const juce::String& name)
{
    // Only spaces are replaced; other characters pass through lowercased.
    return name.toLowerCase().replaceCharacter (' ', '-');
}

// Sets all three mouse-state frames and repaints so the new look shows at once.
void setFrames (SpriteButton& button, int normal, int over, int down)
{
    button.setNormalFrame (normal);
    button.setOverFrame (over);
    button.setDownFrame (down);
    button.repaint();
}
} // namespace

QeloAudioProcessorEditor::QeloAudioProcessorEditor (QeloAudioProcessor& p, int baseWidth, int baseHeight)
    : processor (p)
    , presetManager (&p.getPresetManager())
    , presetName (&p.getPresetManager())
    , versionText (getProductInfo().version)
    , productName (getProductInfo().settingsName)
    , userGuideFileName (getProductInfo().userGuide)
    , versionHistoryUrl ("https://velmar.audio/" + urlSlug (getProductInfo().name) + "/version-history")
    , supportUrl ("https://velmar.audio/support")
{
    setSize (baseWidth, baseHeight);
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    // presetWatch is registered here and removed in the destructor; the other listeners are added
    // in initialise.
    presetManager->addListener (&presetWatch);
}

QeloAudioProcessorEditor::~QeloAudioProcessorEditor()
{
    // Stops the timer first so no callback runs during teardown.
    stopTimer();
    // The look-and-feel is detached before the member it points to is destroyed.
    setLookAndFeel (nullptr);

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);

    if (auto* settings = SettingsFile::getInstance())
        settings->removeChangeListener (this);

    undoManager.removeChangeListener (this);
    presetManager->removeListener (&presetWatch);
    // A running bypass fade must not outlive bypassImage.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bypassImage, false);
}

void QeloAudioProcessorEditor::initialise()
{
    // Subclass components are created before graphics setup and buttons are wired, and layout runs
    // only after all of that.
    setupPresetComponents();
    setupComponents();
    setupGraphics();
    connectButtons();
    setupCreditScreen();
    layoutComponents();

    // Registered only after setup, so no parameter callback reaches half-built controls.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    if (auto* settings = SettingsFile::getInstance())
        settings->addChangeListener (this);

    startTimer (timerIntervalMs);
}

//==============================================================================
void QeloAudioProcessorEditor::setupPresetComponents()
{
    presetBrowser = std::make_unique<PresetBrowser> (processor, undoManager);
    presetName.onClick = [this] (const juce::MouseEvent& e)
    { showPresetBrowser (e); };
    // Clicking outside only hides the browser; the same instance is reused next time.
    presetBrowser->onOutsideClick = [this]
    { presetBrowser->setVisible (false); };

    savePresetDialog = std::make_unique<SavePresetDialog> (presetManager);
    savePresetDialog->setupGraphics();
    presetSaveButton.onClick = [this]
    { savePresetDialog->show(); };

    deletePresetDialog = std::make_unique<DialogBox>();
    // Trash clicks in the browser are routed to the confirmation dialog.
    presetBrowser->onDeleteRequest = [this] (int id)
    { showDeletePresetDialog (id); };
}

void QeloAudioProcessorEditor::connectButtons()
{
    pluginLogoButton.onClick = [this]
    { creditScreen.setVisible (true); };
    undoButton.onClick = [this]
    {
        // Any undo or redo forgets the failed preset step, so changePreset starts again from the
        // current preset.
        failedStep = {};
        undoManager.undo();
    };
    redoButton.onClick = [this]
    {
        failedStep = {};
        undoManager.redo();
    };

    updateUndoRedoButtons();
    undoManager.addChangeListener (this);

    presetPrevButton.onClick = [this]
    { changePreset (-1); };
    presetNextButton.onClick = [this]
    { changePreset (1); };

    // The save button's frames stay fixed at 1, 2 and 3.
    setFrames (presetSaveButton, 1, 2, 3);

    tooltipToggleButton.setClickingTogglesState (true);
    tooltipToggleButton.onStateChange = [this]
    { updateTooltipsEnabled(); };

    // Tooltips start on in the first editor ever opened, off in every later one.
    bool firstRun = true;
    if (auto* settings = SettingsFile::getInstance())
    {
        // An absent key reads as true.
        firstRun = settings->getBoolValue ("FirstRun", true);
        if (firstRun)
            settings->setValue ("FirstRun", juce::var());
    }
    // The synchronous notification runs onStateChange now. The call after it covers the case where
    // the state didn't change and no notification fired.
    tooltipToggleButton.setToggleState (firstRun, juce::sendNotificationSync);
    updateTooltipsEnabled();

    bypassButton.onClick = [this]
    { togglePower(); };
    bypassButton.setVisible (true);
    // A button placed inside another component is moved onto the editor.
    if (auto* parent = bypassButton.getParentComponent(); parent != nullptr && parent != this)
        addAndMakeVisible (bypassButton);

    // Forced so the frames and overlay match the parameter even when poweredOff already holds that
    // value.
    updatePowerState (true);
}

void QeloAudioProcessorEditor::setupCreditScreen()
{
    creditScreen.setInterceptsMouseClicks (true, true);

    creditCloseButton.onClick = [this]
    { creditScreen.setVisible (false); };
    creditPdfButton.onClick = [this]
    { openUserGuide(); };
    creditUpdateButton.onClick = [this]
    { versionHistoryUrl.launchInDefaultBrowser(); };
    creditSupportButton.onClick = [this]
    { supportUrl.launchInDefaultBrowser(); };

    creditVersionLabel.setText ("Version " + versionText, juce::dontSendNotification);
    creditVersionLabel.setFont (GraphicsResource::getInstance()->getFont (2).withPointHeight (16.0f).withExtraKerningFactor (0.05f));
    creditVersionLabel.setColour (juce::Label::textColourId, juce::Colour (0x80a3a6b5));
    creditVersionLabel.setJustificationType (juce::Justification::centredTop);

    // The five buttons are named uiscale_ plus their value, and updateUiScaleButtons finds the
    // selected one by that name.
    for (int i = 0; i < 5; ++i)
    {
        auto& button = uiScaleButtons[i];
        const int value = uiScaleValues[i];
        button.setName ("uiscale_" + juce::String (value));
        button.setInsets (juce::BorderSize<int> (15, 20, 15, 20));
        // The click only writes the setting. The settings file's change message then updates the
        // button frames through changeListenerCallback.
        button.onClick = [value]
        {
            // A settings file that cannot be written still changes the value for this session.
            if (auto* settings = SettingsFile::getInstance())
                settings->setValue ("uiScale", value);
        };
    }

    updateUiScaleButtons();

    // The screen covers the whole editor and is added hidden; the logo button shows it.
    creditScreen.setBounds (0, 0, getWidth(), getHeight());
    addChildComponent (creditScreen);
}

// The base class does nothing here; subclasses restyle their own controls.
void QeloAudioProcessorEditor::setPoweredOff (bool) {}

//==============================================================================
void QeloAudioProcessorEditor::changePreset (int delta)
{
    const auto list = presetManager->getPresets();
    const auto current = presetManager->getCurrentPreset();

    const auto indexOf = [&list] (int id)
    {
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i).id == id)
                return i;
        return -1;
    };

    // Stepping on the same way from the current preset would try the broken one forever.
    const bool goesOn = failedStep.delta == delta && failedStep.fromId == current.id;
    // After a failed load, the next step in the same direction from the same current preset starts
    // at the preset that failed, so that preset is skipped. For example, if current is 2 and next
    // fails on 3, pressing next again tries 4.
    int index = goesOn ? indexOf (failedStep.triedId) : -1;
    failedStep = {};

    if (index < 0)
        index = indexOf (current.id);

    if (index >= 0)
    {
        // The index wraps both ways. For example, with 5 presets, index 0 and delta −1 give −1 % 5
        // = −1, which then becomes 4.
        index = (index + delta) % list.size();
        if (index < 0)
            index += list.size();
    }
    else
    {
        // If the current preset is not in the list, the step falls back to the first entry.
        std::cout << "Preset not found" << std::flush;
        index = 0;
    }

    const auto target = list[index];
    // No transaction is made when the step lands on the current preset, as with a one-entry list.
    if (target.id == current.id)
        return;

    undoManager.beginNewTransaction ("Load prev preset: " + target.name);

    try
    {
        undoManager.perform (new LoadPresetAction (processor, target.id));
    }
    catch (const PresetException& e)
    {
        // The failure is remembered so the next step in this direction moves past it.
        failedStep = { delta, target.id, current.id };
        showPresetErrorAlert (e.message);
    }
}

void QeloAudioProcessorEditor::showPresetBrowser (const juce::MouseEvent&)
{
    // The browser scrolls to the current preset before it becomes visible.
    presetBrowser->scrollToPreset (presetManager->getCurrentPreset().id);
    presetBrowser->setVisible (true);
}

void QeloAudioProcessorEditor::showDeletePresetDialog (int presetId)
{
    const auto record = presetManager->getPresetById (presetId);

    deletePresetDialog->clearButtons();
    deletePresetDialog->setTitle ("Delete User Preset");
    deletePresetDialog->setMessage ("Are you sure you want to delete \"" + record.name + "\"? This cannot be undone.");
    deletePresetDialog->addButton ("cancel-button", [this]
                                   { deletePresetDialog->setVisible (false); });
    // The preset id is captured so the button deletes the preset the dialog was opened for.
    deletePresetDialog->addButton ("delete-button", [this, presetId]
                                   { deleteUserPreset (presetId); });
    deletePresetDialog->setVisible (true);
}

void QeloAudioProcessorEditor::deleteUserPreset (int presetId)
{
    const auto record = presetManager->getPresetById (presetId);
    const juce::File file (record.path);

    // Only an existing file is deleted; either way the dialog closes.
    if (record.path.isNotEmpty() && file.existsAsFile())
    {
        std::cout << "Deleting " << record.path.toStdString() << std::endl;
        file.deleteFile();

        try
        {
            // Rescanning refreshes the manager's list, and so the browser, after the removal.
            presetManager->rescanPresets();
        }
        catch (const PresetException& e)
        {
            showPresetErrorAlert (e.message);
        }
    }

    deletePresetDialog->setVisible (false);
}

juce::File QeloAudioProcessorEditor::getUserGuideFile() const
{
    const auto base = KnownFolders::getCommonApplicationData();
    // An empty File means no folder was found. The empty result makes openUserGuide show the
    // alert.
    if (base == juce::File())
        return {};

    return base.getChildFile (makerName).getChildFile (productName).getChildFile (userGuideFileName);
}

void QeloAudioProcessorEditor::openUserGuide()
{
    const auto file = getUserGuideFile();

    // If any step fails, including the launch itself, the warning is shown with the path that was
    // tried.
    if (file != juce::File() && file.existsAsFile() && file.startAsProcess())
        return;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("User guide could not be opened!")
                                      .withMessage (file.getFullPathName())
                                      .withButton (TRANS ("OK")),
                                  nullptr);
}

void QeloAudioProcessorEditor::togglePower()
{
    juce::AudioProcessorParameter* enable = processor.globalEnable;
    if (enable == nullptr)
        return;

    enable->beginChangeGesture();
    // The value flips at the halfway point: 0.5 or more goes to 0, anything less goes to 1.
    enable->setValueNotifyingHost (enable->getValue() >= 0.5f ? 0.0f : 1.0f);
    enable->endChangeGesture();
}

//==============================================================================
void QeloAudioProcessorEditor::updatePowerState (bool force)
{
    // The pending flag is cleared first, so a change arriving during this call is flagged again.
    powerStatePending = false;

    // No enable parameter counts as on.
    const bool isOff = processor.globalEnable != nullptr && ! processor.globalEnable->get();
    if (! force && isOff == poweredOff)
        return;

    poweredOff = isOff;
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (isOff)
    {
        animator.fadeIn (&bypassImage, 100);
    }
    else
    {
        // A fade-in still running would otherwise bring the overlay back.
        animator.cancelAnimation (&bypassImage, false);
        bypassImage.setAlpha (0.0f);
    }

    // The logo and bypass buttons use opposite frame ranges: the logo uses 0–2 when on and 3–5
    // when off, while bypass uses 3–5 when on and 0–2 when off.
    setFrames (pluginLogoButton, isOff ? 3 : 0, isOff ? 4 : 1, isOff ? 5 : 2);
    setFrames (bypassButton, isOff ? 0 : 3, isOff ? 1 : 4, isOff ? 2 : 5);

    setPoweredOff (isOff);
}

void QeloAudioProcessorEditor::updateUndoRedoButtons()
{
    const auto update = [] (SpriteButton& button, bool enabled)
    {
        button.setEnabled (enabled);
        // Disabled buttons use frames 3 to 5.
        const int first = enabled ? 0 : 3;
        setFrames (button, first, first + 1, first + 2);
    };

    update (undoButton, undoManager.canUndo());
    update (redoButton, undoManager.canRedo());
}

void QeloAudioProcessorEditor::updateUiScaleButtons()
{
    // Without a settings file, the default scale is marked.
    const int scale = SettingsFile::getInstance() != nullptr ? SettingsFile::getInstance()->getUiScale() : SettingsFile::defaultUiScale;
    const auto current = "uiscale_" + juce::String (scale);

    // The current scale's button rests on frame 1, the same as its hover frame; the others rest on
    // frame 0.
    for (auto& button : uiScaleButtons)
        setFrames (button, button.getName() == current ? 1 : 0, 1, 2);
}

void QeloAudioProcessorEditor::updateTooltipsEnabled()
{
    const bool on = tooltipToggleButton.getToggleState();
    // Tooltips on use frames 0–2 and off use 3–5, and every registered tooltip follows the toggle.
    setFrames (tooltipToggleButton, on ? 0 : 3, on ? 1 : 4, on ? 2 : 5);

    for (auto* tooltip : tooltips)
        tooltip->setEnabled (on);
}

//==============================================================================
void QeloAudioProcessorEditor::mouseMove (const juce::MouseEvent&)
{
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

void QeloAudioProcessorEditor::parameterValueChanged (int parameterIndex, float)
{
    if (processor.globalEnable == nullptr || parameterIndex != processor.globalEnable->getParameterIndex())
        return;

    // Host automation can arrive on other threads, so only the atomic flag is touched there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updatePowerState (false);
    else
        powerStatePending = true;
}

void QeloAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &undoManager)
        updateUndoRedoButtons();
    else if (source != nullptr && source == SettingsFile::getInstance())
        updateUiScaleButtons();
}

void QeloAudioProcessorEditor::timerCallback()
{
    // exchange reads and clears the flag in one step, so a change between the read and the clear
    // isn't lost.
    if (powerStatePending.exchange (false))
        updatePowerState (false);

    // Walks up from the focused component; focus anywhere inside the editor resets the count.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (c == this)
        {
            unfocusedTicks = 0;
            return;
        }
    }

    ++unfocusedTicks;

    // The browser hides once focus has been outside the editor for more than
    // unfocusedTicksBeforeHiding timer ticks.
    if (unfocusedTicks > unfocusedTicksBeforeHiding && presetBrowser != nullptr && presetBrowser->isVisible())
        presetBrowser->setVisible (false);
}
