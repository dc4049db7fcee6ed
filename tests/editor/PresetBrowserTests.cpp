// The preset browser: rows and heights, scrolling to the current preset, loading a row as one undo
// step, and the trash button that asks before anything is deleted.

#include "EditorTestSupport.h"

#include <editor/HeaderItem.h>
#include <presets/PresetManager.h>

using namespace edtest;
using qelo::test::pumpMessages;
using qelo::test::pumpUntil;
using qelo::test::quietly;

namespace
{
/** "# Group" for a header, the name for a preset row, in display order. */
juce::StringArray rowsOf (const PresetBrowser& browser)
{
    // Only HeaderItem and PresetItem entries are written out; any other kind of item in the list
    // is skipped, so it never shows up in the comparison.
    juce::StringArray rows;
    for (auto* item : browser.items)
    {
        if (auto* header = dynamic_cast<HeaderItem*> (item))
            rows.add ("# " + header->text);
        else if (auto* row = dynamic_cast<PresetItem*> (item))
            rows.add (row->info.name);
    }
    return rows;
}

// Fixture that owns the wrapper, so a case loop can reset it and open a fresh editor over
// different preset files.
class Browser : public EditorFixture
{
protected:
    void open()
    {
        // The rescan has to run before openEditor, so the browser made with the editor lists the
        // files the test has just written.
        quietly ([&]
                 { presets().rescanPresets(); });
        wrapper = openEditor (*processor);
    }

    RiderTestEditor& editor() { return *wrapper->content; }
    PresetBrowser& browser() { return *editor().presetBrowser; }
    // Looks the row up by name with an empty first argument to findPreset; the name must be one
    // the browser lists, because findItem's result is used without a check.
    PresetItem& row (const juce::String& name) { return *browser().findItem (presets().findPreset ({}, name).id); }

    std::unique_ptr<Wrapper> wrapper;
};
} // namespace

TEST_F (Browser, RowsFollowTheListWithAHeaderPerGroup)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> user;
        std::vector<const char*> factory;
        juce::StringArray rows;
        int height;
    };
    // Headers are 50 pixels and preset rows 30: the first case is 50 + 30 = 80, the second has
    // three headers and six rows, 150 + 180 = 330. User and factory rows come out sorted by name,
    // and the factory folder "Vocals" gets its own header.
    const Case cases[] = {
        { "built-in only", {}, {}, { "# Factory Presets", "Default" }, 80 },
        { "two user presets and a factory folder of three",
          { "Mine", "Another" },
          { "Warm", "Airy", "Close" },
          { "# Factory Presets", "Default", "# User Presets", "Another", "Mine", "# Vocals", "Airy", "Close", "Warm" },
          3 * 50 + 6 * 30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both folders are emptied so the rows come only from this case's files and not from the
        // previous case.
        folders.userPresetFolder().deleteRecursively();
        folders.factoryFolder().deleteRecursively();
        for (auto* name : c.user)
            writeUserPreset (name);
        for (auto* name : c.factory)
            writeFactoryPreset ("Vocals", name);
        open();

        EXPECT_EQ (rowsOf (browser()), c.rows);
        EXPECT_EQ (browser().content.getHeight(), c.height);
        // The content is the viewport's 289 width less the 12-pixel left offset at which every
        // item sits.
        EXPECT_EQ (browser().content.getWidth(), 289 - 12);
        EXPECT_EQ (browser().viewport.getBounds(), juce::Rectangle<int> (0, 5, 289, 263));

        // Items are stacked with no gaps, so each item's y is the running sum of the heights above
        // it.
        int y = 0;
        for (auto* item : browser().items)
        {
            EXPECT_EQ (item->getPosition(), juce::Point<int> (12, y));
            y += item->getHeight();
        }

        // Only user rows carry a trash button.
        for (auto* item : browser().items)
        {
            if (auto* r = dynamic_cast<PresetItem*> (item))
            {
                EXPECT_EQ (r->trashButton != nullptr, r->info.isUser) << r->info.name;
            }
        }

        // Dropping the wrapper makes the next open() build a new editor and browser.
        wrapper.reset();
    }
}

TEST_F (Browser, OpensScrolledToTheCurrentPresetAndShowsNewFiles)
{
    // Zero padding keeps the name order the same as the number order, Take 00 to Take 19.
    for (int i = 0; i < 20; ++i)
        writeUserPreset ("Take " + juce::String (i).paddedLeft ('0', 2));
    open();
    auto& e = editor();

    // The first row would need a negative position: the top.
    e.showPresetBrowser (mouseEventOn (e.presetName, { 5, 5 }));
    EXPECT_TRUE (browser().isVisible());
    // "Default" is the first row; centring it would give a negative position, so the view stays at
    // the top.
    EXPECT_EQ (browser().viewport.getViewPositionY(), 0);

    quietly ([&]
             { presets().loadPreset (presets().findPreset ({}, "Take 10").id); });
    browser().setVisible (false);
    // The second opening goes through the name's mouseDown rather than showPresetBrowser, so both
    // routes are covered.
    e.presetName.mouseDown (mouseEventOn (e.presetName, { 5, 5 }));
    ASSERT_TRUE (browser().isVisible());
    const auto& current = row ("Take 10");
    // The current row is centred: its y less half of the viewport height minus the row height, for
    // example y - (263 - 30) / 2 = y - 116 with integer division.
    EXPECT_EQ (browser().viewport.getViewPositionY(), current.getY() - (263 - 30) / 2);

    // A click outside the panel closes it.
    browser().mouseDown (mouseEventOn (browser(), { 5, 5 }));
    EXPECT_FALSE (browser().isVisible());

    // A file the rescan finds appears in the browser.
    writeUserPreset ("Take 99");
    quietly ([&]
             { presets().rescanPresets(); });
    // The browser is hidden here, yet the rescan still adds the new row.
    EXPECT_NE (browser().findItem (presets().findPreset ({}, "Take 99").id), nullptr);
}

TEST_F (Browser, ClickLoadsAsOneUndoStepAndCloses)
{
    // -12 dB differs from the default level, so a successful load shows up as a change in
    // targetLevel.
    writeUserPreset ("Mine", -12.0f);
    open();
    browser().setVisible (true);
    const float before = processor->targetLevel->get();

    auto& mine = row ("Mine");
    quietly ([&]
             { mine.mouseDown (mouseEventOn (mine, { 40, 10 })); });

    EXPECT_EQ (presets().getCurrentPreset().name, "Mine");
    EXPECT_NEAR (processor->targetLevel->get(), juce::Decibels::decibelsToGain (-12.0f), 1.0e-4f);
    // Exactly one description, so the whole load is a single undo step.
    EXPECT_EQ (editor().undoManager.getUndoDescriptions(), juce::StringArray { "Select preset Mine" });
    EXPECT_FALSE (browser().isVisible());

    // The current row is marked and follows the manager; undo brings "Default" back.
    EXPECT_TRUE (row ("Mine").isCurrent);
    quietly ([&]
             { editor().undoManager.undo(); });
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    EXPECT_FLOAT_EQ (processor->targetLevel->get(), before);
    // Polled with pumpUntil rather than checked at once, so the marks may only move after messages
    // are handled.
    EXPECT_TRUE (pumpUntil ([&]
                            { return row ("Default").isCurrent && ! row ("Mine").isCurrent; }));
}

TEST_F (Browser, AFileThatVanishedIsReportedAndNothingChanges)
{
    const auto file = writeUserPreset ("Gone");
    open();
    // The file is deleted after the rescan, so the row still exists but loading it has nothing to
    // read.
    file.deleteFile();

    auto& gone = row ("Gone");
    quietly ([&]
             { gone.mouseDown (mouseEventOn (gone, { 40, 10 })); });

    const auto alert = takeAlert();
    EXPECT_EQ (alert.title, "Error");
    EXPECT_TRUE (alert.message.startsWith ("Error when parsing '" + file.getFullPathName() + "'")) << alert.message;
    EXPECT_EQ (alert.buttons, juce::StringArray { "OK" });
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    // A failed load leaves no undo step behind.
    EXPECT_FALSE (editor().undoManager.canUndo());
}

TEST_F (Browser, TrashAsksBeforeDeletingAndDeletesOnlyOnConfirmation)
{
    const auto file = writeUserPreset ("Mine");
    open();
    auto& e = editor();
    browser().setVisible (true);

    auto* mine = &row ("Mine");
    ASSERT_NE (mine->trashButton, nullptr);
    EXPECT_FALSE (mine->trashButton->isVisible());
    // The trash button only becomes visible once the pointer enters the row.
    mine->mouseEnter (mouseEventOn (*mine, { 10, 10 }));
    EXPECT_TRUE (mine->trashButton->isVisible());
    // The button is right-aligned in the 265-wide row, 25 wide, with a 1-pixel margin above and
    // below in the 30-pixel row.
    EXPECT_EQ (mine->trashButton->getBounds(), juce::Rectangle<int> (265 - 25, 1, 25, 28));

    // The trash click neither selects the row nor deletes; it asks.
    mine->trashButton->triggerClick();
    pumpMessages (20);
    // The trash click hides the browser but does not load the row's preset.
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    EXPECT_FALSE (e.undoManager.canUndo());
    EXPECT_TRUE (file.existsAsFile());

    auto& dialog = *e.deletePresetDialog;
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle().getText(), "Delete User Preset");
    EXPECT_EQ (dialog.getMessage().getText(), "Are you sure you want to delete \"Mine\"? This cannot be undone.");
    ASSERT_EQ (dialog.getButtons().size(), 2);
    EXPECT_EQ (dialog.getButtons()[0]->getSpriteName(), "cancel-button");
    EXPECT_EQ (dialog.getButtons()[1]->getSpriteName(), "delete-button");

    // Button 0 is "cancel-button"; after it the dialog closes and the file stays.
    dialog.getButtons()[0]->triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (file.existsAsFile());

    // Asked again and confirmed: the file goes and so does its row.
    browser().setVisible (true);
    mine = &row ("Mine");
    mine->trashButton->triggerClick();
    pumpMessages (20);
    // Stdout is captured so the "Deleting <path>" line written on confirmation can be checked.
    const auto output = qelo::test::captureStdout ([&]
                                                   {
        dialog.getButtons()[1]->triggerClick();
        pumpMessages (20); });
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (file.exists());
    EXPECT_NE (output.find ("Deleting " + file.getFullPathName().toStdString() + "\n"), std::string::npos);
    // Once the user preset is gone, its header goes too and only the built-in rows remain.
    EXPECT_EQ (rowsOf (browser()), (juce::StringArray { "# Factory Presets", "Default" }));
}

TEST_F (Browser, TheCurrentRowIsFilledAndOthersAreNot)
{
    writeUserPreset ("Mine");
    open();

    // Rows sit on the black panel; the fill is 0xa3a6b5 at alpha 0.2 over it.
    const auto rowPixel = [&] (const juce::String& name)
    {
        auto& r = row (name);
        juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            r.paintEntireComponent (g, false);
        }
        // (3, 15) lies near the left edge and halfway down a 30-pixel row, where only the fill and
        // no text is painted.
        return image.getPixelAt (3, 15);
    };

    // 51 / 255 is an alpha of 0.2. Red and blue are compared within 2 to allow for rounding in the
    // blend.
    const auto expected = juce::Colours::black.interpolatedWith (juce::Colour (0xffa3a6b5), 51.0f / 255.0f);
    const auto current = rowPixel ("Default");
    EXPECT_NEAR (current.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (current.getBlue(), expected.getBlue(), 2);
    // A row that is not current paints nothing at that pixel, so the black background shows
    // through unchanged.
    EXPECT_EQ (rowPixel ("Mine"), juce::Colour (0xff000000));
}
