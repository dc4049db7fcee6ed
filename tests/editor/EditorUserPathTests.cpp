// A user's path through the editor in a real window, driven by real X pointer and key events:
// save a preset, find it in the browser, move a knob, load another preset, undo. Screenshots of
// the header, the browser and the save dialog at 100 and 150 percent land in <build>/renders/editor.

#include "ComponentSnapshot.h"
#include "EditorTestSupport.h"
#include "XEventDriver.h"

#include <presets/PresetManager.h>

using namespace edtest;
using qelo::test::XEventDriver;

namespace
{
class UserPath : public EditorFixture
{
protected:
    /** Renders the wrapper once nothing in it fades (a tooltip under the pointer) and saves the
        part that shows a base-layout area. */
    void screenshot (XEventDriver& driver, Wrapper& wrapper, juce::Rectangle<int> baseArea, const juce::String& name)
    {
        EXPECT_TRUE (driver.waitUntilStill()) << name;
        const float scale = wrapper.getWidth() / 790.0f;
        const auto image = qelo::test::renderComponent (wrapper, 1.0f);
        const auto area = (baseArea.toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
        const auto file = qelo::test::saveRender (image.getClippedImage (area), "editor/" + name + "-" + juce::String (juce::roundToInt (scale * 100)));
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }
};
} // namespace

TEST_F (UserPath, SaveFindMoveLoadAndUndo)
{
    QELO_REQUIRE_X_EVENTS();
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());
    auto& manager = presets();
    auto& dialog = *editor.savePresetDialog;
    auto& browser = *editor.presetBrowser;

    // Save under a typed name.
    ASSERT_TRUE (driver.click (editor.presetSaveButton, { 16, 16 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return dialog.isVisible() && dialog.nameEditor.hasKeyboardFocus (false); }));
    EXPECT_EQ (dialog.nameEditor.getText(), "Default - User");
    ASSERT_TRUE (driver.type ("My Take", [&]
                              { return dialog.nameEditor.getText() == "My Take"; }))
        << dialog.nameEditor.getText();
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! dialog.isVisible(); }));
    EXPECT_EQ (manager.getCurrentPreset().name, "My Take");
    EXPECT_TRUE (folders.userPresetFolder().getChildFile ("My Take.Qelopr").existsAsFile());
    EXPECT_EQ (editor.presetName.getShownText(), "My Take");

    // It is in the browser, marked as the current one.
    ASSERT_TRUE (driver.click (editor.presetName, { 60, 16 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return browser.isVisible(); }));
    auto* mine = browser.findItem (manager.getCurrentPreset().id);
    ASSERT_NE (mine, nullptr);
    EXPECT_TRUE (mine->isCurrent);
    ASSERT_TRUE (driver.click (browser, { 20, 400 })); // outside the panel
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return ! browser.isVisible(); }));

    // A knob moves: the name gets its star.
    const float before = processor->speed->get();
    ASSERT_TRUE (driver.drag (editor.speedKnob, { 55, 55 }, { 55, 15 }));
    EXPECT_NE (processor->speed->get(), before);
    const float moved = processor->speed->get();
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return editor.presetName.getShownText() == "My Take *"; }))
        << editor.presetName.getShownText();

    // Another preset from the browser.
    ASSERT_TRUE (driver.click (editor.presetName, { 60, 16 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return browser.isVisible(); }));
    auto* defaultRow = browser.findItem (PresetManager::builtInId);
    ASSERT_NE (defaultRow, nullptr);
    ASSERT_TRUE (driver.click (*defaultRow, { 60, 15 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return manager.getCurrentPreset().name == "Default"; }));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (editor.undoManager.getUndoDescriptions()[0], "Select preset Default");

    // Undo: the saved preset comes back with the knob where the user left it.
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return editor.undoButton.isEnabled(); }));
    ASSERT_TRUE (driver.click (editor.undoButton, { 16, 16 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return manager.getCurrentPreset().name == "My Take"; }));
    EXPECT_FLOAT_EQ (processor->speed->get(), moved);
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return editor.presetName.getShownText() == "My Take *"; }));
}

TEST_F (UserPath, BrowserClosesOnceTheKeyboardFocusHasLeftTheEditor)
{
    QELO_REQUIRE_X_EVENTS();
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());
    auto& browser = *editor.presetBrowser;

    // The click leaves the focus in the editor: the browser stays open tick after tick.
    ASSERT_TRUE (driver.click (editor.presetName, { 60, 16 }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return browser.isVisible() && editor.hasKeyboardFocus (true); }));
    const int ticks = editor.getTimerInterval();
    driver.waitFor ([]
                    { return false; },
                    ticks * 20);
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (editor.unfocusedTicks, 0);

    // Focus elsewhere: hidden after more than ten ticks without it.
    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return ! browser.isVisible(); }));
    EXPECT_GT (editor.unfocusedTicks, QeloAudioProcessorEditor::unfocusedTicksBeforeHiding);
}

TEST_F (UserPath, ScreenshotsAtOneHundredAndOneHundredFiftyPercent)
{
    QELO_REQUIRE_X_EVENTS();
    auto wrapper = openEditor (*processor);
    auto& editor = *wrapper->content;
    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());

    for (int percent : { 100, 150 })
    {
        SCOPED_TRACE (percent);
        settings().setValue ("uiScale", percent);
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return wrapper->getWidth() == 790 * percent / 100; }));

        screenshot (driver, *wrapper, { 0, 0, 790, 54 }, "header");

        ASSERT_TRUE (driver.click (editor.presetName, { 60, 16 }));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return editor.presetBrowser->isVisible(); }));
        screenshot (driver, *wrapper, editor.presetBrowser->panel.getBounds().expanded (12), "browser");
        editor.presetBrowser->setVisible (false);

        ASSERT_TRUE (driver.click (editor.presetSaveButton, { 16, 16 }));
        ASSERT_TRUE (driver.waitFor ([&]
                                     { return editor.savePresetDialog->isVisible(); }));
        screenshot (driver, *wrapper, editor.savePresetDialog->panel.getBounds().expanded (12), "save-dialog");
        editor.savePresetDialog->setVisible (false);
    }
}
