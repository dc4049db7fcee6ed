/*
 * A dialog that names and saves a user preset. show fills the name box from the current preset,
 * and every edit runs validateName, which enables Save New or Overwrite depending on whether the
 * name has a forbidden character and whether a preset of that name exists. The buttons call
 * saveNew or overwrite; each saves through the PresetManager and hides the dialog, or shows an
 * error alert and leaves it open. The constructor sets up the panel, the title and the text box,
 * but the buttons and the error image join the panel only in setupGraphics.
 */
#include "SavePresetDialog.h"

#include "PresetErrorAlert.h"

#include <presets/PresetManager.h>
#include <ui/GraphicsResource.h>

// containsAnyOf matches any one of these characters anywhere in a name, and the error message
// lists the same string.
const juce::String SavePresetDialog::forbiddenCharacters ("\"#@,;:<>*^|?\\/");

juce::String SavePresetDialog::forbiddenCharactersMessage()
{
    return "Preset name cannot contain any of the following characters:\n" + forbiddenCharacters;
}

// presetManager is dereferenced by show, validateName, saveNew and overwrite without a check, so
// it must be non-null before any of them runs.
SavePresetDialog::SavePresetDialog (PresetManager* manager)
    : presetManager (manager)
{
    panel.setBounds (377, 67, 418, 200);
    auto* resources = GraphicsResource::getInstance();

    titleLabel.setText ("Save User Preset", juce::dontSendNotification);
    titleLabel.setFont (resources->getFont (0).withPointHeight (14.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    // The title spans the panel minus 15 pixels on each side (418 - 30 = 388), and jmax keeps a
    // narrow panel from giving a negative width.
    titleLabel.setBounds (15, 18, juce::jmax (panel.getWidth() - 30, 0), 20);
    titleLabel.setJustificationType (juce::Justification::topLeft);
    panel.addAndMakeVisible (titleLabel);

    nameEditor.setBounds (19, 69, 377, 35);
    nameEditor.setFont (resources->getFont (2).withPointHeight (13.0f));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffa3a6b5));
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff4a4d61));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffa3a6b5));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff4a4d61));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff4a4d61));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff4a4d61));
    nameEditor.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
    nameEditor.setJustification (juce::Justification::topLeft);
    nameEditor.setBorder (juce::BorderSize<int> (6, 15, 0, 15));
    panel.addAndMakeVisible (nameEditor);

    // Validation runs on every edit, so the buttons and the error image follow the text as it is
    // typed.
    nameEditor.onTextChange = [this]
    { validateName(); };
    // Return in the text box and Return in keyPressed both end in pressDefaultButton.
    nameEditor.onReturnKey = [this]
    { pressDefaultButton(); };
    cancelButton.onClick = [this]
    { setVisible (false); };
    saveNewButton.onClick = [this]
    { saveNew(); };
    overwriteButton.onClick = [this]
    { overwrite(); };
    // An outside click, like Cancel, only hides the dialog and saves nothing.
    onOutsideClick = [this]
    { setVisible (false); };

    // Each tooltip explains why its button is greyed out, so it has to appear over a disabled
    // target.
    overwriteLibraryTooltip.showForDisabledTargets = true;
    overwriteLibraryTooltip.attachTo (&overwriteButton);
    saveExistingTooltip.showForDisabledTargets = true;
    saveExistingTooltip.attachTo (&saveNewButton);
}

void SavePresetDialog::setupGraphics()
{
    const auto place = [] (juce::Component& parent, juce::Component& child, const juce::String& name, juce::Point<int> position)
    {
        child.setName (name);
        child.setTopLeftPosition (position);
        parent.addAndMakeVisible (child);
    };

    illegalCharacterError.setImage ("illegal-character-error");
    place (panel, illegalCharacterError, "illegalCharacterError", { 19, 42 });
    cancelButton.setSprite ("cancel-button");
    place (panel, cancelButton, "cancelButton", { 18, 138 });
    saveNewButton.setSprite ("save-new-button");
    place (panel, saveNewButton, "saveNewButton", { 151, 138 });
    overwriteButton.setSprite ("overwrite-button");
    place (panel, overwriteButton, "overwriteButton", { 279, 138 });
    overwriteLibraryTooltip.setImage ("overwrite-tooltip");
    // The tooltips are children of the dialog, not of the panel, so their positions are in the
    // dialog's coordinates.
    place (*this, overwriteLibraryTooltip, "overwriteLibraryTooltip", { 102, 242 });
    saveExistingTooltip.setImage ("tooltip-save-new-inactive");
    place (*this, saveExistingTooltip, "saveExistingTooltip", { 10, 242 });
}

void SavePresetDialog::show()
{
    const auto current = presetManager->getCurrentPreset();
    // A library preset "Warm" proposes "Warm - User", which enables Save New unless that name is
    // taken. A user preset keeps its own name, which exists, so Overwrite is enabled instead.
    nameEditor.setText (current.isUser ? current.name : current.name + " - User", true);
    // Calling validateName directly makes the buttons match the new text before the dialog
    // appears.
    validateName();

    setVisible (true);
    overwriteLibraryTooltip.setVisible (false);
    saveExistingTooltip.setVisible (false);

    // Focus is grabbed only while the box is on screen; selectAll lets typing replace the proposed
    // name.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void SavePresetDialog::setButtonFrames (SpriteButton& button)
{
    // Frames 0 to 2 are normal, over and down while enabled; 3 to 5 are the same states while
    // disabled.
    const int first = button.isEnabled() ? 0 : 3;
    button.setNormalFrame (first);
    button.setOverFrame (first + 1);
    button.setDownFrame (first + 2);
}

void SavePresetDialog::validateName()
{
    const auto name = nameEditor.getText();

    // A forbidden character disables both buttons and both tooltips and shows the error image,
    // without looking the name up.
    if (name.containsAnyOf (forbiddenCharacters))
    {
        saveNewButton.setEnabled (false);
        overwriteButton.setEnabled (false);
        overwriteLibraryTooltip.setEnabled (false);
        saveExistingTooltip.setEnabled (false);
        illegalCharacterError.setVisible (true);
    }
    else
    {
        illegalCharacterError.setVisible (false);
        const auto found = presetManager->findPreset ({}, name);
        // An id of 0 means no preset has this name.
        const bool exists = found.id != 0;
        const bool isUser = exists && found.isUser;

        // An empty name enables neither button. A new name enables only Save New, and an existing
        // user name only Overwrite. An existing library name enables neither, but enables both
        // tooltips.
        saveNewButton.setEnabled (name.isNotEmpty() && ! exists);
        overwriteButton.setEnabled (name.isNotEmpty() && isUser);
        overwriteLibraryTooltip.setEnabled (name.isNotEmpty() && exists && ! isUser);
        saveExistingTooltip.setEnabled (name.isNotEmpty() && exists);
    }

    // The frames are chosen after the enabled states are set, so each sprite shows its new state.
    setButtonFrames (saveNewButton);
    setButtonFrames (overwriteButton);
}

void SavePresetDialog::pressDefaultButton()
{
    // validateName never enables both buttons at once, so at most one fires; when neither is
    // enabled, Return does nothing.
    for (auto* button : { &overwriteButton, &saveNewButton })
    {
        if (button->isVisible() && button->isEnabled())
        {
            button->triggerClick();
            return;
        }
    }
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        pressDefaultButton();
        // Return is consumed even when no button fires.
        return true;
    }

    return false;
}

void SavePresetDialog::saveNew()
{
    try
    {
        const auto name = nameEditor.getText();

        // The checks repeat at save time as PresetException, which the catch turns into an alert
        // while the dialog stays open.
        if (name.containsAnyOf (forbiddenCharacters))
            throw PresetException (forbiddenCharactersMessage());

        const auto file = presetManager->getUserPresetFile (name);
        // With an empty path, the existence test is skipped.
        if (file.getFullPathName().isNotEmpty() && file.exists())
            throw PresetException ("User preset named '" + name + "' already exists");

        presetManager->savePreset (name);
        // The dialog hides only after savePreset returns, so a failed save keeps the typed name on
        // screen.
        setVisible (false);
    }
    catch (const PresetException& e)
    {
        showPresetErrorAlert (e.message);
    }
}

void SavePresetDialog::overwrite()
{
    try
    {
        // There is no check here; the button is enabled only while validateName finds an existing
        // user preset of this name.
        presetManager->savePreset (nameEditor.getText());
        setVisible (false);
    }
    catch (const PresetException& e)
    {
        showPresetErrorAlert (e.message);
    }
}
