// The save dialog: which buttons and tooltips a name enables, what Return does, and the errors it
// shows in an alert while it stays open.

#include "EditorTestSupport.h"

#include <presets/PresetManager.h>

using namespace edtest;
using qelo::test::pumpMessages;
using qelo::test::pumpUntil;
using qelo::test::quietly;

namespace
{
class SaveDialog : public EditorFixture
{
protected:
    SaveDialog()
    {
        writeUserPreset ("Mine");
        writeUserPreset ("Shared");
        writeFactoryPreset ("Vocals", "Factory One");
        writeFactoryPreset ("Vocals", "Shared");
        // The rescan follows the four writes so that the manager lists every one of them before
        // the editor opens. "Shared" then exists both as a user preset and as a factory preset.
        quietly ([&]
                 { presets().rescanPresets(); });
        wrapper = openEditor (*processor);
    }

    // The dialog is reached through the wrapper's content on each call, so it is only valid while
    // `wrapper` holds the editor.
    SavePresetDialog& dialog() { return *wrapper->content->savePresetDialog; }

    // The text is set without a notification, so `validateName` is called by hand afterwards. This
    // is what refreshes the buttons, tooltips and error image for the new name.
    void type (const juce::String& name)
    {
        dialog().nameEditor.setText (name, false);
        dialog().validateName();
    }

    std::unique_ptr<Wrapper> wrapper;
};

// Joins the y of state frames 0, 1 and 3 as "a/b/c". The tests expect "0/1/2" for an enabled
// button and "3/4/5" for a disabled one, so the two states draw from different sprite rows.
juce::String rows (const SpriteButton& b)
{
    return juce::String (b.getStateFrame (0).y) + "/" + juce::String (b.getStateFrame (1).y) + "/" + juce::String (b.getStateFrame (3).y);
}
} // namespace

TEST_F (SaveDialog, ButtonsAndTooltipsFollowTheName)
{
    struct Case
    {
        const char* name;
        bool saveNew, overwrite, overwriteTooltip, saveExistingTooltip, errorImage;
    };
    // A name that matches a user preset in any case, such as "mINE", offers only overwrite. One
    // that matches a non-user preset, such as "FACTORY ONE" or "default", offers neither button
    // but enables the library tooltip. "a/b" shows the error image, and an empty name disables
    // everything without it.
    const Case cases[] = {
        { "Default - User", true, false, false, false, false },
        { "Mine", false, true, false, true, false },
        { "mINE", false, true, false, true, false },
        { "FACTORY ONE", false, false, true, true, false },
        { "default", false, false, true, true, false },
        { "Shared", false, true, false, true, false }, // the user preset comes first
        { "a/b", false, false, false, false, true },
        { "", false, false, false, false, false },
    };

    auto& d = dialog();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Typing "x/y" first leaves the dialog in the illegal-name state. A case therefore cannot
        // pass on flags left over from the previous one.
        type ("x/y"); // from a state with every flag the other way round where it can be
        type (c.name);
        EXPECT_EQ (d.saveNewButton.isEnabled(), c.saveNew);
        EXPECT_EQ (d.overwriteButton.isEnabled(), c.overwrite);
        EXPECT_EQ (d.overwriteLibraryTooltip.isEnabled(), c.overwriteTooltip);
        EXPECT_EQ (d.saveExistingTooltip.isEnabled(), c.saveExistingTooltip);
        EXPECT_EQ (d.illegalCharacterError.isVisible(), c.errorImage);
        EXPECT_EQ (rows (d.saveNewButton), c.saveNew ? "0/1/2" : "3/4/5");
        EXPECT_EQ (rows (d.overwriteButton), c.overwrite ? "0/1/2" : "3/4/5");
    }
}

TEST_F (SaveDialog, OpensWithTheCurrentNameOrItsUserVariant)
{
    auto& d = dialog();
    // The click opens the dialog asynchronously, so messages are pumped before it is checked.
    wrapper->content->presetSaveButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (d.isVisible());
    // The default preset is loaded, so the offered name is its user variant. The whole text is
    // selected, so typing replaces it.
    EXPECT_EQ (d.nameEditor.getText(), "Default - User");
    EXPECT_TRUE (d.saveNewButton.isEnabled());
    EXPECT_FALSE (d.overwriteButton.isEnabled());
    EXPECT_EQ (d.nameEditor.getHighlightedText(), "Default - User");
    EXPECT_FALSE (d.overwriteLibraryTooltip.isVisible());
    EXPECT_FALSE (d.saveExistingTooltip.isVisible());

    d.cancelButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (d.isVisible());

    // Once the user preset "Mine" is current, `show` offers its own name, which enables overwrite.
    quietly ([&]
             { presets().loadPreset (presets().findPreset ({}, "Mine").id); });
    d.show();
    EXPECT_EQ (d.nameEditor.getText(), "Mine");
    EXPECT_FALSE (d.saveNewButton.isEnabled());
    EXPECT_TRUE (d.overwriteButton.isEnabled());
    EXPECT_TRUE (d.saveExistingTooltip.isEnabled());

    // A click outside the panel closes it.
    d.mouseDown (mouseEventOn (d, { 2, 2 }));
    EXPECT_FALSE (d.isVisible());
}

TEST_F (SaveDialog, ReturnOverwritesOrSavesNewOrDoesNothing)
{
    struct Case
    {
        const char* name;
        bool saved, existedBefore;
    };
    // The three cases are: an existing user preset is overwritten, a new name is saved, and a
    // factory name makes Return save nothing while the dialog stays open.
    for (const auto& c : { Case { "Mine", true, true }, Case { "Brand New", true, false }, Case { "Factory One", false, false } })
    {
        SCOPED_TRACE (c.name);
        const auto file = folders.userPresetFolder().getChildFile (juce::String (c.name) + ".Qelopr");
        EXPECT_EQ (file.existsAsFile(), c.existedBefore);
        juce::AudioProcessorParameter* speed = processor->speed;
        // The speed is moved to the other side of 0.5 on each case, so the saved value differs
        // from what the file held before. For example, 0.3 becomes 0.8.
        speed->setValueNotifyingHost (speed->getValue() > 0.5f ? 0.2f : 0.8f);
        const float value = speed->getValue();

        dialog().show();
        type (c.name);
        quietly ([&]
                 {
            EXPECT_TRUE (dialog().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
            pumpMessages (30); });

        EXPECT_EQ (dialog().isVisible(), ! c.saved);
        if (c.saved)
        {
            ASSERT_TRUE (file.existsAsFile());
            EXPECT_TRUE (file.loadFileAsString().contains ("speed"));
            EXPECT_EQ (presets().getCurrentPreset().name, c.name);
            EXPECT_EQ (wrapper->content->presetName.getShownText(), c.name);

            // The file holds the value saved.
            speed->setValueNotifyingHost (0.5f);
            // Reloading after setting 0.5 must bring back `value`, which proves the file holds the
            // new value.
            quietly ([&]
                     { presets().loadPreset (presets().getCurrentPreset().id); });
            EXPECT_NEAR (speed->getValue(), value, 1.0e-6f);
        }
        else
        {
            EXPECT_FALSE (file.exists());
        }
        // The dialog is hidden so that the next case's `show` starts from a closed dialog.
        dialog().setVisible (false);
    }
    EXPECT_EQ (presets().findPreset ("User Presets", "Brand New").isUser, true);
}

TEST_F (SaveDialog, AFileMadeBehindItsBackIsNotOverwrittenBySaveAsNew)
{
    auto& d = dialog();
    d.show();
    type ("Fresh");
    ASSERT_TRUE (d.saveNewButton.isEnabled());

    const auto file = folders.userPresetFolder().getChildFile ("Fresh.Qelopr");
    // The file appears after validation, so the button stays enabled. Saving must therefore check
    // the disk again and refuse.
    ASSERT_TRUE (file.replaceWithText ("made elsewhere"));

    d.saveNewButton.triggerClick();
    pumpMessages (20);

    const auto alert = takeAlert();
    EXPECT_EQ (alert.title, "Error");
    EXPECT_EQ (alert.message, "User preset named 'Fresh' already exists");
    EXPECT_EQ (alert.buttons, juce::StringArray { "OK" });
    EXPECT_EQ (alert.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_TRUE (d.isVisible());
    EXPECT_EQ (d.nameEditor.getText(), "Fresh");
    // The file made elsewhere keeps its text.
    EXPECT_EQ (file.loadFileAsString(), "made elsewhere");
}

TEST_F (SaveDialog, AFileThatCannotBeWrittenIsReported)
{
    // The user preset's file became a folder: the preset cannot be written over it.
    const auto file = folders.userPresetFolder().getChildFile ("Mine.Qelopr");
    // Turning the file into a folder that holds a child makes the path unwritable, while the
    // preset is still listed as a user preset.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory().wasOk());
    ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("x"));

    auto& d = dialog();
    d.show();
    type ("Mine");
    ASSERT_TRUE (d.overwriteButton.isEnabled());
    // The overwrite action is called directly, without the button.
    quietly ([&]
             { d.overwrite(); });

    const auto alert = takeAlert();
    EXPECT_EQ (alert.title, "Error");
    EXPECT_EQ (alert.message, "Couldn't write to file '" + file.getFullPathName() + "'");
    EXPECT_TRUE (d.isVisible());
    EXPECT_TRUE (file.isDirectory());
}
