// Input the editor cannot trust: a settings file that cannot be written, a user guide that is not
// there, and preset names that would leave the user folder or are no file names at all.

#include "EditorTestSupport.h"

#include <presets/PresetManager.h>

using namespace edtest;
using qelo::test::pumpMessages;
using qelo::test::pumpUntil;
using qelo::test::quietly;

namespace
{
/** Every file and folder below the folder, as sorted relative paths. */
juce::StringArray treeOf (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}
} // namespace

TEST_F (EditorFixture, UnwritableSettingsLeaveTheEditorWorkingAndSilent)
{
    // A folder where the settings file should be: nobody, root included, can write it.
    const auto blocked = SettingsFile::getFile();
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("keep").replaceWithText ("x"));
    delete SettingsFile::getInstance();

    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    EXPECT_EQ (wrapper->getBounds(), juce::Rectangle<int> (0, 0, 790, 434));
    EXPECT_TRUE (editor.tooltipToggleButton.getToggleState());

    // The size still changes for this session; nothing is written and nobody is told.
    editor.uiScaleButtons[4].triggerClick();
    EXPECT_TRUE (pumpUntil ([&]
                            { return wrapper->getWidth() == 1185; }));
    EXPECT_TRUE (openAlerts().empty());
    EXPECT_TRUE (blocked.isDirectory());

    // And the editor goes on working.
    quietly ([&]
             { editor.presetSaveButton.triggerClick(); pumpMessages (20); });
    EXPECT_TRUE (editor.savePresetDialog->isVisible());
}

TEST_F (EditorFixture, AMissingUserGuideGivesTheWarning)
{
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    const auto expected = folders.common.getChildFile ("Velmar Audio/Ombrel/Ombrel - User Guide.pdf");
    EXPECT_EQ (editor.getUserGuideFile(), expected);

    editor.creditPdfButton.triggerClick();
    pumpMessages (20);

    const auto alert = takeAlert();
    EXPECT_EQ (alert.title, "User guide could not be opened!");
    EXPECT_EQ (alert.message, expected.getFullPathName());
    EXPECT_EQ (alert.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert.buttons, juce::StringArray { "OK" });
}

TEST_F (EditorFixture, HostileNamesAreRefusedAndNoFileAppears)
{
    writeUserPreset ("Mine");
    quietly ([&]
             { presets().rescanPresets(); });
    auto wrapper = openEditor (*processor);
    auto& dialog = *wrapper->content->savePresetDialog;
    const auto userFolder = folders.userPresetFolder();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto invalid = [] (const juce::String& name)
    { return "Invalid preset name '" + name + "'"; };
    const juce::String longName = juce::String::repeatedString ("x", 300);

    struct Case
    {
        juce::String name, message;
    };
    const Case cases[] = {
        { "up/../../evil", SavePresetDialog::forbiddenCharactersMessage() },
        { "back\\slash", SavePresetDialog::forbiddenCharactersMessage() },
        { "..", invalid ("..") },
        { "~evil", invalid ("~evil") },
        { "line\nbreak", invalid ("line\nbreak") },
        { juce::String ("bell") + juce::String::charToString (7), invalid (juce::String ("bell") + juce::String::charToString (7)) },
        { longName, "Couldn't write to file '" + userFolder.getFullPathName() + "/" + longName + ".Qelopr'" },
    };

    const auto tree = treeOf (folders.root.dir);
    const auto homeTree = home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        dialog.show();
        dialog.nameEditor.setText (c.name, false);
        dialog.validateName();

        // The buttons may be off; the handlers refuse all the same (Return can race the check).
        quietly ([&]
                 { dialog.saveNew(); });
        auto alert = takeAlert();
        EXPECT_EQ (alert.title, "Error");
        EXPECT_EQ (alert.message, c.message);
        EXPECT_TRUE (dialog.isVisible());

        quietly ([&]
                 { dialog.overwrite(); });
        alert = takeAlert();
        EXPECT_EQ (alert.title, "Error");

        EXPECT_EQ (treeOf (folders.root.dir), tree);
        EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), homeTree);
    }
    EXPECT_EQ (presets().getPresets().size(), 2);
}
