#pragma once

#include <ui/ImageComponent.h>
#include <ui/PopUpModal.h>
#include <ui/SpriteButton.h>
#include <ui/Tooltip.h>

class PresetManager;

/** The pop-up that names and saves a user preset. It checks the name on every change and enables
    only the button that applies: save as new for a name no preset has, overwrite for a user
    preset's name; a forbidden character shows the error image. Failures show in an "Error"
    alert and leave the dialog open. */
class SavePresetDialog : public PopUpModal
{
public:
    explicit SavePresetDialog (PresetManager* manager);

    /** Sprites, names and positions of the children. The tooltips land at the tone editor's
        places; a product layout that puts the panel elsewhere moves them. */
    void setupGraphics();

    /** Fills in the current preset's name (plus " - User" unless it is a user preset), checks it,
        shows the dialog and selects the text. */
    void show();

    void validateName();
    void saveNew();
    void overwrite();

    /** Clicks overwrite when it can, else save as new when it can, else nothing. */
    void pressDefaultButton();

    bool keyPressed (const juce::KeyPress& key) override;

    /** The 14 characters a preset name may not contain. */
    static const juce::String forbiddenCharacters;
    static juce::String forbiddenCharactersMessage();

    PresetManager* presetManager = nullptr;
    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    SpriteButton cancelButton;
    SpriteButton saveNewButton;
    SpriteButton overwriteButton;
    Tooltip overwriteLibraryTooltip;
    Tooltip saveExistingTooltip;
    ImageComponent illegalCharacterError;

private:
    static void setButtonFrames (SpriteButton& button);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
