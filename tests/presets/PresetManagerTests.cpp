/*
 * Exercises the preset manager of a test processor from end to end. It covers how the manager
 * lists the built-in Default, the user presets and the factory groups, and how rescans and its
 * timer follow the files and hand out ids. It also covers when the modified flag is set and how
 * notices reach listeners, and how saving, loading, selecting and deleting behave on good, bad and
 * unusual files. PresetManagerTest builds on PresetFixtureBase, which supplies the temporary
 * folders, the processor and presets(); NoticeRecorder collects notices as strings such as "list",
 * "preset Warm", "modified" or "unmodified". Manager calls that print are wrapped in captureStdout
 * when their lines are compared, or in quietly when only the effect matters, and each test that
 * adds a listener removes it before it ends.
 */
#include "PresetTestProduct.h"
#include "WatchedFifo.h"

#include <presets/PresetFolderCache.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace qelo::test;

namespace
{
// Joins the gtest fixture to PresetFixtureBase, so each test gets fresh folders and a processor
// whose manager is either running already or still to be made, depending on the constructor flag.
class PresetManagerTest : public testing::Test, public PresetFixtureBase
{
protected:
    // The default of true builds the processor at once, so the manager has already scanned and
    // started its timer; false leaves both to makeProcessor, so files can be laid down before the
    // first scan.
    explicit PresetManagerTest (bool initialiseNow = true)
        : PresetFixtureBase (initialiseNow)
    {
    }

    // Only builds the path, with the .Qelopr extension the scan looks for; the file need not
    // exist.
    juce::File userFile (const juce::String& name) const
    {
        return folders.userPresetFolder().getChildFile (name + ".Qelopr");
    }

    // A group is a direct subfolder of the factory folder; the listing test shows that only files
    // directly inside a group are listed.
    juce::File factoryFile (const juce::String& group, const juce::String& name) const
    {
        return folders.factoryFolder().getChildFile (group).getChildFile (name + ".Qelopr");
    }

    // Gives "group/name" in list order, so a whole list can be checked as one joined string.
    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (const auto& p : presets().getPresets())
            names.add (p.group + "/" + p.name);
        return names;
    }

    // Counts files at every depth, so a refused save that wrote anything anywhere under the
    // fixture's folder would change the number.
    int countFilesBelow (const juce::File& dir) const
    {
        return (int) dir.findChildFiles (juce::File::findFiles, true, "*").size();
    }

    // Not registered by default: each test that wants notices adds it and removes it again.
    NoticeRecorder recorder;
};

// For tests whose files must exist before the manager's first scan; each one calls makeProcessor
// itself.
class PresetManagerBeforeStart : public PresetManagerTest
{
protected:
    PresetManagerBeforeStart()
        : PresetManagerTest (false)
    {
    }
};

// Compares field by field so a failure names the field; the braced records in the tests give id,
// group, isUser, name, isBuiltIn and path in the order checked here.
void expectSameRecord (const PresetInfo& actual, const PresetInfo& expected)
{
    EXPECT_EQ (actual.id, expected.id);
    EXPECT_EQ (actual.group, expected.group);
    EXPECT_EQ (actual.isUser, expected.isUser);
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.isBuiltIn, expected.isBuiltIn);
    EXPECT_EQ (actual.path, expected.path);
}

// Any other exception propagates out of the test; when nothing is thrown the marker string cannot
// equal an expected message, so the EXPECT_EQ fails with a readable value.
template <typename Fn>
std::string presetErrorOf (Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const PresetException& e)
    {
        return e.what();
    }
    return "(no PresetException)";
}
} // namespace

//==============================================================================
TEST_F (PresetManagerTest, WithNoFilesOnlyDefaultIsListedAndTheUserFolderExists)
{
    const auto list = presets().getPresets();
    // With no preset files the list holds only the built-in record.
    ASSERT_EQ (list.size(), 1);
    // The built-in record has id 1, lives in "Factory Presets" and has no path.
    expectSameRecord (list[0], { 1, "Factory Presets", false, "Default", true, "" });
    expectSameRecord (presets().getCurrentPreset(), list[0]);
    EXPECT_FALSE (presets().isModified());
    EXPECT_TRUE (folders.userPresetFolder().isDirectory());
    EXPECT_FALSE (folders.factoryFolder().exists()); // never created
    // The periodic rescan runs every 1000 ms, which the timer test below relies on to see a new
    // file within its wait.
    EXPECT_TRUE (presets().isTimerRunning());
    EXPECT_EQ (presets().getTimerInterval(), 1000);
}

TEST_F (PresetManagerBeforeStart, ListIsBuiltInThenUserThenFactoryInNaturalOrder)
{
    // User names mix letter case and numbers; the leading dot does not hide ".hidden" from the
    // list.
    for (auto name : { "Zed", "alpha", "Take 10", "take 2", ".hidden" })
        writePresetFile (userFile (name), {});
    // Factory groups mix case and numbers the same way, so the group order is checked as well as
    // the name order.
    for (auto [group, name] : { std::pair { "Group 10", "b" }, { "group 2", "Preset 10" }, { "group 2", "preset 2" }, { "group 2", "A" }, { "Alpha", "x" } })
        writePresetFile (factoryFile (group, name), {});

    writePresetFile (folders.factoryFolder().getChildFile ("Alpha").getChildFile ("UPPER.QELOPR"), {}); // extension in any case
    writePresetFile (folders.factoryFolder().getChildFile ("Loose.Qelopr"), {});                        // not in a group
    // A file one folder below a group is not listed.
    writePresetFile (folders.factoryFolder().getChildFile ("Alpha").getChildFile ("deep").getChildFile ("y.Qelopr"), {});
    // A file with another extension is not listed.
    writePresetFile (folders.factoryFolder().getChildFile ("Alpha").getChildFile ("notes.xml"), {});
    // ".bak" after the preset extension keeps this file out of the list.
    writePresetFile (folders.userPresetFolder().getChildFile ("Other.Qelopr.bak"), {});

    // The first scan happens here, after every file above exists.
    makeProcessor();

    // Built-in first, then user presets, then factory groups. Case is ignored and digit runs
    // compare by value, so "take 2" precedes "Take 10", "group 2" precedes "Group 10" and "UPPER"
    // precedes "x". Loose, deep, notes and Other are absent.
    EXPECT_EQ (listedNames().joinIntoString ("|"),
               "Factory Presets/Default"
               "|User Presets/.hidden|User Presets/alpha|User Presets/take 2|User Presets/Take 10|User Presets/Zed"
               "|Alpha/UPPER|Alpha/x"
               "|group 2/A|group 2/preset 2|group 2/Preset 10"
               "|Group 10/b");

    // A set of the ids: equal sizes at the end prove that no two records share an id.
    std::set<int> ids;
    for (const auto& p : presets().getPresets())
    {
        ids.insert (p.id);
        // The built-in record is skipped: it has id 1 and no file.
        if (p.isBuiltIn)
            continue;
        // Ids for files start at 1000, apart from the built-in's 1.
        EXPECT_GE (p.id, 1000);
        // isUser holds exactly for the records in "User Presets".
        EXPECT_EQ (p.isUser, p.group == "User Presets");
        // The name is the file name without its extension, so "UPPER.QELOPR" is listed as "UPPER".
        EXPECT_EQ (juce::File (p.path).getFileNameWithoutExtension(), p.name);
        EXPECT_TRUE (juce::File (p.path).existsAsFile());
    }
    EXPECT_EQ (ids.size(), (size_t) presets().getPresets().size());
}

TEST_F (PresetManagerTest, RescanFollowsTheFilesAndNeverReusesAnId)
{
    // Added only after the fixture's first scan, so it sees just the rescans below.
    presets().addListener (&recorder);

    writePresetFile (userFile ("A"), {});
    // A rescan prints one line per newly found file, with its full path.
    EXPECT_EQ (captureStdout ([&]
                              { presets().rescanPresets(); }),
               "Found new preset '" + userFile ("A").getFullPathName().toStdString() + "'\n");
    // The first file found gets 1000.
    EXPECT_EQ (presets().findPreset ("User Presets", "A").id, 1000);
    // A rescan that changed the list posts exactly one "list" notice.
    EXPECT_EQ (recorder.events.joinIntoString (","), "list");

    // Nothing changed: nothing said, no notice.
    EXPECT_EQ (captureStdout ([&]
                              { presets().rescanPresets(); }),
               "");
    // Still one: the unchanged rescan posted nothing.
    EXPECT_EQ (recorder.events.size(), 1);

    // Renamed outside the program: the old record goes, the new name is a new preset.
    ASSERT_TRUE (userFile ("A").moveFileTo (userFile ("B")));
    const auto output = captureStdout ([&]
                                       { presets().rescanPresets(); });
    // The added and removed lines are searched for separately, without fixing their order.
    EXPECT_NE (output.find ("Found new preset '" + userFile ("B").getFullPathName().toStdString() + "'\n"), std::string::npos);
    EXPECT_NE (output.find ("Preset 'A' no longer exists\n"), std::string::npos);
    // An empty group matches any group; id 0 means not found.
    EXPECT_EQ (presets().findPreset ("", "A").id, 0);
    // The renamed file gets the next id, 1001, rather than A's 1000.
    EXPECT_EQ (presets().findPreset ("", "B").id, 1001);

    // Back under its first name it is new again.
    ASSERT_TRUE (userFile ("B").moveFileTo (userFile ("A")));
    captureStdout ([&]
                   { presets().rescanPresets(); });
    // 1002: the name A had 1000 before, but that id is not handed out again.
    EXPECT_EQ (presets().findPreset ("", "A").id, 1002);

    ASSERT_TRUE (userFile ("A").deleteFile());
    EXPECT_EQ (captureStdout ([&]
                              { presets().rescanPresets(); }),
               "Preset 'A' no longer exists\n");
    // Only the built-in Default remains.
    EXPECT_EQ (presets().getPresets().size(), 1);
    // One notice for each of the four rescans that changed the list: found A, the rename, the
    // rename back and the deletion.
    EXPECT_EQ (recorder.events.joinIntoString (","), "list,list,list,list");

    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, TimerListsAFactoryFileWithinASecond)
{
    // A group folder that did not exist at start; writing the file creates it.
    const auto file = factoryFile ("Vocals", "Warm Lead");
    writePresetFile (file, {});

    // Nothing here calls rescanPresets, so only the manager's own timer can add the record.
    ASSERT_TRUE (pumpUntil ([&]
                            { return presets().getPresets().size() == 2; },
                            3000));
    // Index 1, because the built-in record always comes first.
    const auto record = presets().getPresets()[1];
    EXPECT_GE (record.id, 1000);
    // A factory record is neither user nor built-in and carries the file's full path.
    expectSameRecord (record, { record.id, "Vocals", false, "Warm Lead", false, file.getFullPathName() });
}

TEST_F (PresetManagerTest, OnlyRegularFilesAreListedWhereverLinksLead)
{
    // A pipe or a device would block or never end once loaded, and links may lead anywhere or
    // loop; so may a group folder. Only what is a regular file once links are followed counts.
    const auto factory = folders.factoryFolder();
    // Lies outside every preset folder and has no preset extension, so it can be reached only
    // through a link.
    const auto outside = folders.root.dir.getChildFile ("outside.xml");
    // Raw level 1.5, which is 0.75 normalised; the loads below check for 0.75.
    writePresetFile (outside, { { "level", 1.5f } });
    writePresetFile (factoryFile ("Real", "Good"), {});
    // Named pipes with preset names in both folders; at the end they must never have been opened
    // for reading.
    qelo::test::WatchedFifo userPipe (userFile ("Pipe")), factoryPipe (factoryFile ("Real", "Pipe"));
    // A directory that carries the preset extension.
    ASSERT_TRUE (userFile ("Folder").createDirectory());

    // Each pair is a target and the link made to it: two devices, a link to nothing, a two-link
    // loop, a link to the user folder itself, a link to a regular file and a link to that link.
    const std::pair<juce::File, juce::File> links[] = {
        { juce::File ("/dev/zero"), userFile ("Zero") },
        { juce::File ("/dev/null"), userFile ("Null") },
        { folders.root.dir.getChildFile ("nothing.xml"), userFile ("Dangling") },
        { userFile ("Loop2"), userFile ("Loop") },
        { userFile ("Loop"), userFile ("Loop2") },
        { folders.userPresetFolder(), userFile ("Up") },
        { outside, userFile ("Linked") },
        { userFile ("Linked"), userFile ("Chain") },
        // Groups: one leads back to the factory folder, two lead to each other.
        { factory, factory.getChildFile ("Back") },
        { factory.getChildFile ("CycleB"), factory.getChildFile ("CycleA") },
        { factory.getChildFile ("CycleA"), factory.getChildFile ("CycleB") },
    };
    // Overwriting is allowed, so the loop links can be made even though the first one points at a
    // name that does not exist yet.
    for (const auto& [target, link] : links)
        ASSERT_TRUE (target.createSymbolicLink (link, true)) << link.getFullPathName();

    quietly ([&]
             { presets().rescanPresets(); });
    // Chain and Linked are the only user entries that end at a regular file and Good the only
    // factory one; Back, CycleA and CycleB add no groups.
    EXPECT_EQ (listedNames().joinIntoString ("|"), "Factory Presets/Default|User Presets/Chain|User Presets/Linked|Real/Good");

    for (auto name : { "Chain", "Linked" })
    {
        // Moves level away from 0.75 first, so the check after the load sees the value that came
        // from the file.
        processor->param ("level").setValueNotifyingHost (0.0f);
        quietly ([&]
                 { presets().loadPreset (presets().findPreset ("", name).id); });
        // 0.75 is outside.xml's 1.5, reached both directly and through the chain of two links.
        EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.75f) << name;
    }
    EXPECT_FALSE (userPipe.wasOpenedForReading());
    EXPECT_FALSE (factoryPipe.wasOpenedForReading());
}

TEST_F (PresetManagerTest, AListedPresetThatIsNoLongerARegularFileIsRefusedUnopened)
{
    // Each name is first a regular file, so the rescan lists it, and is then swapped for something
    // else.
    const char* names[] = { "Pipe", "Zero", "Loop", "Folder" };
    for (auto name : names)
        writePresetFile (userFile (name), { { "level", 1.5f } });
    quietly ([&]
             { presets().rescanPresets(); });

    // Swapped after the rescan listed them.
    for (auto name : names)
        ASSERT_TRUE (userFile (name).deleteFile());
    qelo::test::WatchedFifo pipe (userFile ("Pipe"));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (userFile ("Zero"), true));
    // A link that points at itself.
    ASSERT_TRUE (userFile ("Loop").createSymbolicLink (userFile ("Loop"), true));
    ASSERT_TRUE (userFile ("Folder").createDirectory());

    // The state before the loads, to prove that none of the refused loads touched it.
    const auto valuesBefore = processor->values();
    for (auto name : names)
    {
        SCOPED_TRACE (name);
        // All four kinds give the same message, raised before any read, including the read that
        // would block on the pipe.
        EXPECT_EQ (presetErrorOf ([&]
                                  { quietly ([&]
                                             { presets().loadPreset (presets().findPreset ("", name).id); }); }),
                   "Error when parsing '" + userFile (name).getFullPathName().toStdString() + "': not a regular file");
        // Each refusal leaves every value and the current Default in place.
        EXPECT_EQ (processor->values(), valuesBefore);
        EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    }
    EXPECT_FALSE (pipe.wasOpenedForReading());
}

TEST_F (PresetManagerTest, OnceTheFoldersSettledARescanStillFindsEveryChange)
{
    // A rescan lists a folder again only when its status or one of its links changed, once its
    // last change lies further back than the settle time; an hour on, every folder's does.
    const auto elsewhere = folders.root.dir.getChildFile ("elsewhere");
    // target.xml does not exist yet; the Link preset is made to point at it.
    const auto target = folders.root.dir.getChildFile ("target.xml");
    const auto linkedGroup = folders.factoryFolder().getChildFile ("Linked");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (folders.factoryFolder().createDirectory());
    // A factory group that is a link to a folder outside the factory folder.
    ASSERT_TRUE (elsewhere.createSymbolicLink (linkedGroup, true));
    ASSERT_TRUE (target.createSymbolicLink (userFile ("Link"), true)); // to nothing yet
    writePresetFile (userFile ("A"), {});
    // The first rescan lists A only; Link leads to nothing yet.
    quietly ([&]
             { presets().rescanPresets(); });

    // 3600 × 10^9 ns moves the cache's clock one hour ahead while anHourOn lives, which here is
    // the rest of the test.
    const PresetFolderCache::ScopedClock anHourOn (PresetFolderCache::now() + 3600 * 1000000000LL);
    // Lists once more under the moved clock, so every step below starts from folders that count as
    // settled.
    quietly ([&]
             { presets().rescanPresets(); });

    // The line a rescan prints for a newly found file, with the file's full path.
    const auto found = [] (const juce::File& f)
    { return "Found new preset '" + f.getFullPathName() + "'\n"; };
    // One change to the files and the exact output the next rescan must print for it.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        juce::String output;
    };
    // Covers no change, a new file, a file behind a linked group, a link target that appears, a
    // target that turns into a pipe, and a deletion.
    const Step steps[] = {
        { "nothing", [] {}, "" },
        { "a user preset added", [&]
          { writePresetFile (userFile ("B"), {}); },
          found (userFile ("B")) },
        { "a preset in a linked group", [&]
          { writePresetFile (elsewhere.getChildFile ("C.Qelopr"), {}); },
          found (linkedGroup.getChildFile ("C.Qelopr")) },
        { "a link's target appears", [&]
          { writePresetFile (target, {}); },
          found (userFile ("Link")) },
        { "a link's target becomes a pipe", [&]
          { target.deleteFile();
            // The target becomes a named pipe with owner-only access, so Link no longer leads to a
            // regular file and its record goes.
            mkfifo (target.getFullPathName().toRawUTF8(), 0600); },
          "Preset 'Link' no longer exists\n" },
        { "a user preset removed", [&]
          { userFile ("A").deleteFile(); },
          "Preset 'A' no longer exists\n" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Steps run in order and each builds on the files that the earlier ones left.
        step.change();
        // The rescan right after the change must report it, even though the folders count as
        // settled.
        EXPECT_EQ (captureStdout ([&]
                                  { presets().rescanPresets(); }),
                   step.output.toStdString());
        // The timer's rescan right after finds nothing more, so no change is reported twice.
        EXPECT_EQ (captureStdout ([&]
                                  { presets().timerCallback(); }),
                   "");
    }
}

TEST (PresetFolderCacheTest, AFolderListedWithinTheSettleTimeOfItsLastChangeIsListedAgain)
{
    // A change made in the same tick of a coarse file-system clock as the listing leaves the
    // folder's status as it was: only listing it again finds it.
    TemporaryDirectory folder;
    // The write gives the folder a last change to measure the clock against.
    writePresetFile (folder.dir.getChildFile ("A.Qelopr"), {});
    // The folder's modification and change times, in nanoseconds.
    const auto status = FileProbe::statusOf (folder.dir);
    // The later of the two counts as the folder's last change.
    const auto lastChange = juce::jmax (status.modifiedNs, status.changedNs);

    struct Case
    {
        juce::int64 listedAfter;
        bool listedAgain;
    };
    const auto settle = PresetFolderCache::settleTimeNs;
    // With the clock at lastChange + listedAfter: at 0 or settle − 1 the folder is still within
    // the settle time and is listed again; at exactly settle, or 100 × settle, the cached listing
    // is reused.
    for (const auto& c : { Case { 0, true }, Case { settle - 1, true }, Case { settle, false }, Case { 100 * settle, false } })
    {
        SCOPED_TRACE (c.listedAfter);
        // A fresh cache for each case, so its first call always has to list the folder.
        PresetFolderCache cache (".Qelopr");
        // Fixes the clock that the cache reads for as long as the case runs.
        const PresetFolderCache::ScopedClock clock (lastChange + c.listedAfter);

        bool listed = false;
        // The flag passed in is set to true when the call actually listed the folder rather than
        // reusing its cache.
        EXPECT_EQ (cache.presetFiles (folder.dir, listed).size(), 1);
        EXPECT_TRUE (listed);

        listed = false;
        // The second call is the one that shows whether the settle time forced another listing.
        EXPECT_EQ (cache.presetFiles (folder.dir, listed).size(), 1);
        EXPECT_EQ (listed, c.listedAgain);
    }
}

//==============================================================================
TEST_F (PresetManagerTest, ModifiedFlagNeedsAChangeOfMoreThanTheThreshold)
{
    struct Case
    {
        const char* id;
        float value; // normalised; the snapshot holds the default (amount 0, level 0.5)
        bool modified;
    };
    // Normalised steps: the amount threshold lies above 1e-5 and below 2e-5. Level moves by 5e-6
    // (not modified) or by 0.5 − 0.49997 = 3e-5 (modified).
    const Case cases[] = {
        { "amount", 1.0e-5f, false },
        { "amount", 2.0e-5f, true },
        { "level", 0.5f - 5.0e-6f, false },
        { "level", 0.49997f, true },
        { "mode", 0.5f, false }, // "Medium", the default
        { "drive", 1.0f, true },
    };

    for (const auto& c : cases)
    {
        // Seven digits, so cases that differ only in the fifth decimal can be told apart in a
        // failure.
        SCOPED_TRACE (juce::String (c.id) + " to " + juce::String (c.value, 7));
        // Loading the built-in Default resets every value and the snapshot, so each case starts
        // unmodified.
        presets().loadPreset (1);
        ASSERT_FALSE (presets().isModified());

        // Sets one value, which the manager compares against its snapshot.
        processor->param (c.id).setValueNotifyingHost (c.value);
        EXPECT_EQ (presets().isModified(), c.modified);
    }
}

TEST_F (PresetManagerTest, ModifiedIsPostedOnceAndOnlyALoadSaveOrSelectClearsIt)
{
    presets().addListener (&recorder);

    // On the message thread the flag is set at once.
    processor->param ("level").setValueNotifyingHost (0.8f);
    EXPECT_TRUE (presets().isModified());
    EXPECT_TRUE (recorder.events.isEmpty()); // posted, not called
    // Pumps the message loop until the posted notice has arrived.
    pumpUntil ([&]
               { return ! recorder.events.isEmpty(); });
    EXPECT_EQ (recorder.events.joinIntoString (","), "modified");

    // Further changes do not post again while the flag is already set.
    processor->param ("amount").setValueNotifyingHost (0.9f);
    // Returning to the snapshot value does not clear the flag either.
    processor->param ("level").setValueNotifyingHost (0.5f); // back to the snapshot value
    pumpMessages (30);
    EXPECT_TRUE (presets().isModified());
    // Still the single notice from the first change.
    EXPECT_EQ (recorder.events.size(), 1);

    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, MarkingModifiedAllocatesNothingOnTheCallingThread)
{
    presets().addListener (&recorder);
    // The index the processor would report for amount in its parameter callback.
    const int index = processor->param ("amount").getParameterIndex();
    {
        AllocationCounter allocations;
        // Calls the manager's parameter listener directly, as the processor does when a value
        // changes.
        presets().audioProcessorParameterChanged (processor.get(), index, 0.5f);
        presets().audioProcessorParameterChanged (processor.get(), index, 0.6f);
        // Neither the flag change nor the posting of its notice may allocate on the thread that
        // changed the value.
        EXPECT_EQ (allocations.count(), 0);
    }
    // The flag is set synchronously, before any message has run.
    EXPECT_TRUE (presets().isModified());
    // Two changes give exactly one notice, and it arrives through the message loop.
    ASSERT_TRUE (pumpUntil ([&]
                            { return recorder.events.size() == 1; }));
    EXPECT_EQ (recorder.events[0], "modified");
    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, ModifiedFromAnotherThreadReachesListenersOnTheMessageThread)
{
    presets().addListener (&recorder);
    // Starts true and is only ever ANDed, so one call off the message thread clears it for good.
    std::atomic<bool> onMessageThread { true };
    // Records whether each modified notice ran on the message thread.
    struct ThreadCheck : PresetChangeListener
    {
        std::atomic<bool>& flag;
        explicit ThreadCheck (std::atomic<bool>& f)
            : flag (f)
        {
        }
        void presetModifiedChanged (bool) override { flag = flag && juce::MessageManager::getInstance()->isThisTheMessageThread(); }
    } check { onMessageThread };
    presets().addListener (&check);

    // An automation-like write from a thread that is not the message thread.
    std::thread automation ([this]
                            { processor->param ("freq").setValueNotifyingHost (0.9f); });
    // Joined first, so the change has fully happened before the checks.
    automation.join();

    // The flag is set on the writing thread itself; only the notice waits for the message loop.
    EXPECT_TRUE (presets().isModified());
    ASSERT_TRUE (pumpUntil ([&]
                            { return recorder.events.size() == 1; }));
    EXPECT_EQ (recorder.events[0], "modified");
    EXPECT_TRUE (onMessageThread);

    presets().removeListener (&check);
    presets().removeListener (&recorder);
}

TEST (PresetManagerLifetime, PendingNoticesDieWithTheProcessor)
{
    // The folders exist for the whole test and outlive the processor.
    TemporaryKnownFolders folders;
    auto processor = std::make_unique<PresetTestProduct>();
    // What the fixture's makeProcessor would otherwise do: the manager starts here.
    processor->initialise();
    NoticeRecorder recorder;
    processor->getPresetManager().addListener (&recorder);

    // Posts a modified notice, since the flag was clear.
    processor->param ("level").setValueNotifyingHost (0.9f);
    // Selecting from a thread that is not the message thread posts its notices rather than calling
    // listeners.
    std::thread host ([&]
                      { processor->getPresetManager().setCurrentPreset (1, true); });
    host.join();
    // The listener goes first and the processor with its manager follows, while both notices are
    // still queued.
    processor->getPresetManager().removeListener (&recorder);
    processor.reset();

    pumpMessages (50); // both posted notices find no manager
    // Neither posted notice reached the recorder after its manager was gone.
    EXPECT_TRUE (recorder.events.isEmpty());
}

//==============================================================================
TEST_F (PresetManagerTest, SaveAddsARecordMakesItCurrentAndWritesTheTextFormat)
{
    presets().addListener (&recorder);
    // 0.75 normalised, written to the file as 1.5.
    processor->param ("level").setValueNotifyingHost (0.75f);
    // Lets the modified notice arrive, then clears it, so only the save's notices are checked.
    pumpMessages (20);
    recorder.events.clear();

    const auto file = userFile ("My Sound");
    // A save prints one "Saving" line with the target path.
    EXPECT_EQ (captureStdout ([&]
                              { presets().savePreset ("My Sound"); }),
               "Saving " + file.getFullPathName().toStdString() + "\n");

    const auto current = presets().getCurrentPreset();
    // The saved preset is a new user record with the first file id, 1000, and becomes the current
    // preset.
    expectSameRecord (current, { 1000, "User Presets", true, "My Sound", false, file.getFullPathName() });
    EXPECT_FALSE (presets().isModified());
    // Order of the save's notices: the list grew, the current preset changed, the flag cleared.
    EXPECT_EQ (recorder.events.joinIntoString (","), "list,preset My Sound,unmodified");

    // The writer's default text format: declaration, blank line, two-space indent, CR LF.
    const auto text = file.loadFileAsString();
    // Starts with the declaration, a blank line and the root, each ending in CR LF, and then the
    // first PARAM indented by two spaces.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Qelo>\r\n  <PARAM "));
    EXPECT_TRUE (text.endsWith ("</Qelo>\r\n"));
    // With every CR LF removed no bare LF is left, so every line ends in CR LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    auto* level = xml->getChildByAttribute ("id", "level");
    ASSERT_NE (level, nullptr);
    // The file holds the raw value 1.5, not the normalised 0.75.
    EXPECT_NEAR (level->getDoubleAttribute ("value"), 1.5, 1.0e-6);

    // Only the preset is left in the folder: the temporary file was moved over it.
    EXPECT_EQ (folders.userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, SavingAnExistingNameOverwritesAndKeepsItsId)
{
    // Not captured, so the "Saving" line goes to the test's own output.
    presets().savePreset ("Keep");
    const int id = presets().getCurrentPreset().id;

    presets().addListener (&recorder);
    // 0.25 normalised, written as 0.5, as the last check reads back.
    processor->param ("level").setValueNotifyingHost (0.25f);
    // Waits for the modified notice, so the save's notices follow it in the recorded order.
    pumpUntil ([&]
               { return recorder.events.contains ("modified"); });
    presets().savePreset ("Keep");

    EXPECT_EQ (presets().getCurrentPreset().id, id);
    // Still Default and Keep: overwriting adds no record.
    EXPECT_EQ (presets().getPresets().size(), 2);
    // No "list" notice this time, because the list did not change.
    EXPECT_EQ (recorder.events.joinIntoString (","), "modified,preset Keep,unmodified");
    EXPECT_NEAR (juce::parseXML (userFile ("Keep"))->getChildByAttribute ("id", "level")->getDoubleAttribute ("value"), 0.5, 1.0e-6);

    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, SavingANameInOtherLetterCaseOverwritesTheListedPreset)
{
    processor->param ("level").setValueNotifyingHost (0.25f);
    // Creates the user preset "Warm", which becomes the listed record.
    quietly ([&]
             { presets().savePreset ("Warm"); });
    const auto listed = presets().getCurrentPreset();

    // The name matches the listed preset, so the save is that preset's: it must reach the file
    // the list loads, whatever the file system makes of the letter case.
    processor->param ("level").setValueNotifyingHost (0.75f);
    quietly ([&]
             { presets().savePreset ("WARM"); });

    // The differently cased name keeps the listed id instead of making a new record.
    EXPECT_EQ (presets().getCurrentPreset().id, listed.id);
    EXPECT_EQ (presets().getPresets().size(), 2);
    // Still one file in the user folder, whatever case the file system uses for names.
    EXPECT_EQ (folders.userPresetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // Moves level away from 0.75, so only a load from the file can bring it back.
    processor->param ("level").setValueNotifyingHost (0.0f);
    quietly ([&]
             { presets().loadPreset (listed.id); });
    // Loading the listed record gives 0.75, which proves the second save reached that record's
    // file.
    EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.75f);
}

TEST_F (PresetManagerTest, AfterASaveTheModifiedTestMeasuresAgainstTheSavedValues)
{
    // After the save the snapshot holds 0.3 for amount.
    processor->param ("amount").setValueNotifyingHost (0.3f);
    presets().savePreset ("Saved");
    ASSERT_FALSE (presets().isModified());

    processor->param ("amount").setValueNotifyingHost (0.0f); // its value at the last load
    // 0 differs from the saved 0.3 by far more than the threshold.
    EXPECT_TRUE (presets().isModified());
}

TEST_F (PresetManagerTest, NamesThatWouldLeaveTheUserFolderAreRefused)
{
    processor->param ("level").setValueNotifyingHost (0.25f);
    // Counted at every depth under the fixture's folder, to show that no refused name wrote
    // anything anywhere.
    const int filesBefore = countFilesBelow (folders.root.dir);
    const auto listBefore = listedNames();

    // An absolute name inside the fixture's own folder: whether it exists depends on nothing else.
    const auto absolute = folders.root.dir.getChildFile ("absolute").getFullPathName();
    // Parent references at one and two levels, both kinds of separator, an absolute path, and the
    // bare "." and "..".
    for (const juce::String& name : { juce::String ("../escape"), juce::String ("../../escape"), juce::String ("sub/name"),
                                      juce::String ("back\\slash"), absolute, juce::String (".."), juce::String (".") })
    {
        SCOPED_TRACE (name);
        const auto expected = "Invalid preset name '" + name + "'";
        EXPECT_EQ (presetErrorOf ([&]
                                  { presets().savePreset (name); }),
                   expected);
        // Resolving a file name checks the same rules and raises the same message as saving.
        EXPECT_EQ (presetErrorOf ([&]
                                  { presets().getUserPresetFile (name); }),
                   expected);
    }

    // No file appeared anywhere under the fixture's folder.
    EXPECT_EQ (countFilesBelow (folders.root.dir), filesBefore);
    EXPECT_FALSE (juce::File (absolute + ".Qelopr").exists());
    EXPECT_EQ (listedNames(), listBefore);
    // The current preset is still the built-in Default, id 1.
    EXPECT_EQ (presets().getCurrentPreset().id, 1);

    // Dots inside a name are fine.
    EXPECT_EQ (presets().getUserPresetFile ("v1..2").getParentDirectory(), folders.userPresetFolder());
}

TEST_F (PresetManagerTest, AStateThatCannotBeWrittenRaisesAndChangesNothing)
{
    // The path the save of "Blocked" would write to.
    const auto blocked = userFile ("Blocked");
    ASSERT_TRUE (blocked.getChildFile ("inside").create()); // a folder, not empty, where the file should go
    processor->param ("level").setValueNotifyingHost (0.25f);
    presets().addListener (&recorder);
    // Sets the flag and waits for its notice, so the failed save can be shown not to clear it.
    pumpUntil ([&]
               { return recorder.events.contains ("modified"); });

    // The message names the target file, without the "Error when parsing" prefix that load errors
    // carry.
    EXPECT_EQ (presetErrorOf ([&]
                              { captureStdout ([&]
                                               { presets().savePreset ("Blocked"); }); }),
               "Couldn't write to file '" + blocked.getFullPathName() + "'");

    // No record was added and the built-in remains current.
    EXPECT_EQ (presets().getPresets().size(), 1);
    EXPECT_EQ (presets().getCurrentPreset().id, 1);
    EXPECT_TRUE (presets().isModified());
    // No notice besides the earlier "modified".
    EXPECT_EQ (recorder.events.joinIntoString (","), "modified");
    EXPECT_EQ (folders.userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left
    // The folder in the way, and the file inside it, are left untouched.
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
    presets().removeListener (&recorder);
}

TEST_F (PresetManagerBeforeStart, AUserFolderThatCannotBeMadeRaisesTheFolderMessage)
{
    // The user folder is replaced by a regular file, so the manager cannot create it.
    ASSERT_TRUE (folders.user.deleteRecursively());
    ASSERT_TRUE (folders.user.replaceWithText ("a file where the folder should be"));
    writePresetFile (factoryFile ("Vocals", "Warm"), {});

    // Building the processor must not throw, although it cannot make the user folder.
    captureStdout ([&]
                   { EXPECT_NO_THROW (makeProcessor()); });
    // Factory presets are still listed despite the missing user folder.
    EXPECT_EQ (listedNames().joinIntoString ("|"), "Factory Presets/Default|Vocals/Warm");

    // The part after " : " carries a reason; the length check below makes sure it is not empty.
    const auto prefix = "Failed to create preset directory '" + folders.userPresetFolder().getFullPathName() + "' : ";
    // Saving, rescanning and resolving a user file name each raise the folder message.
    for (const auto& message : { presetErrorOf ([&]
                                                { presets().savePreset ("x"); }),
                                 presetErrorOf ([&]
                                                { presets().rescanPresets(); }),
                                 presetErrorOf ([&]
                                                { presets().getUserPresetFile ("x"); }) })
    {
        EXPECT_TRUE (juce::String (message).startsWith (prefix)) << message;
        EXPECT_GT (message.size(), (size_t) prefix.length());
    }
    EXPECT_EQ (presets().getPresets().size(), 2); // the failed rescan still scanned the factory folder
    presets().timerCallback();                    // and the periodic one raises nothing
}

//==============================================================================
TEST_F (PresetManagerTest, LoadingAFileReplacesTheStateAndNotifiesAtOnce)
{
    // Raw values: level 1.5, freq 5000, choice index 2 for mode, and drive on.
    writePresetFile (userFile ("Bright"), { { "level", 1.5f }, { "freq", 5000.0f }, { "mode", 2.0f }, { "drive", 1.0f } });
    captureStdout ([&]
                   { presets().rescanPresets(); });
    processor->param ("amount").setValueNotifyingHost (0.4f); // not in the file: back to its default
    // Lets the posted modified notice arrive before the recorder is added, so it is not recorded.
    pumpMessages (20);
    presets().addListener (&recorder);

    const int id = presets().findPreset ("User Presets", "Bright").id;
    // A load prints one "Loading" line with the file's path.
    EXPECT_EQ (captureStdout ([&]
                              { presets().loadPreset (id); }),
               "Loading " + userFile ("Bright").getFullPathName().toStdString() + "\n");

    // The parameter holds a normalised value; convertFrom0to1 turns it back into the raw value
    // stored in the file.
    EXPECT_FLOAT_EQ (processor->param ("level").convertFrom0to1 (processor->param ("level").getValue()), 1.5f);
    EXPECT_NEAR (processor->param ("freq").convertFrom0to1 (processor->param ("freq").getValue()), 5000.0f, 0.05f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (processor->param ("mode")).getIndex(), 2);
    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool&> (processor->param ("drive")).get());
    EXPECT_FLOAT_EQ (processor->param ("amount").getValue(), 0.0f);
    // The audio graph's gain node carries the loaded level.
    EXPECT_FLOAT_EQ (processor->gainNode->gain->get(), 1.5f); // the graph follows
    EXPECT_EQ (presets().getCurrentPreset().id, id);
    EXPECT_FALSE (presets().isModified());
    EXPECT_EQ (recorder.events.joinIntoString (","), "preset Bright,unmodified"); // synchronous

    // The writes of the load do not count as changes.
    pumpMessages (20);
    // Still two: the load posted no modified notice for the values it wrote.
    EXPECT_EQ (recorder.events.size(), 2);

    // Loading the built-in Default sets every parameter back to its default.
    presets().loadPreset (1);
    for (auto* p : processor->getParameters())
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue());
    EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, AnyWellFormedDocumentLoadsWhateverItsRoot)
{
    // The root is not Qelo; only the PARAM children are read.
    ASSERT_TRUE (userFile ("Foreign").replaceWithText ("<Other><PARAM id=\"level\" value=\"0.25\"/></Other>"));
    captureStdout ([&]
                   { presets().rescanPresets(); });

    captureStdout ([&]
                   { presets().loadPreset (presets().findPreset ("", "Foreign").id); });
    // Raw 0.25 is 0.125 normalised, the same mapping that turns 1.5 into 0.75.
    EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.125f);
}

TEST_F (PresetManagerTest, BadPresetFilesRaiseTheParseMessageAndLeaveEverythingAsItWas)
{
    struct Case
    {
        const char* name;
        const char* content; // null: the file goes away after it was listed
        const char* parserError;
    };
    const Case cases[] = {
        { "NotXml", "just some words", "no root element (byte 0)" },
        { "Empty", "", "empty document" },
        { "Cut", "<Qelo><PARAM id=\"level\" value=\"0.1\"/><PARAM id=", "attribute value without quotes (byte 47)" },
        { "Unreadable", nullptr, "cannot read the file" },
    };

    for (const auto& c : cases)
        ASSERT_TRUE (userFile (c.name).replaceWithText (c.content != nullptr ? c.content : "<Qelo/>"));
    writePresetFile (userFile ("Good"), { { "level", 0.5f } });
    captureStdout ([&]
                   { presets().rescanPresets(); });
    // Deleted after the rescan, so the record stays while the file has gone.
    ASSERT_TRUE (userFile ("Unreadable").deleteFile());

    // Makes Good current; the amount change after it sets the flag, and the failed loads must keep
    // both.
    captureStdout ([&]
                   { presets().loadPreset (presets().findPreset ("", "Good").id); });
    processor->param ("amount").setValueNotifyingHost (0.6f);
    pumpMessages (20);
    const auto valuesBefore = processor->values();
    presets().addListener (&recorder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = userFile (c.name).getFullPathName();
        // Each failed load is run inside captureStdout, and only the exception's message is kept.
        const auto message = juce::String (presetErrorOf ([&]
                                                          { captureStdout ([&]
                                                                           { presets().loadPreset (presets().findPreset ("", c.name).id); }); }));

        const auto prefix = "Error when parsing '" + path + "': ";
        EXPECT_TRUE (message.startsWith (prefix)) << message;
        // The parser's reason follows the prefix, with a byte offset where it has one.
        EXPECT_EQ (message.substring (prefix.length()), c.parserError);

        EXPECT_EQ (processor->values(), valuesBefore);
        EXPECT_EQ (presets().getCurrentPreset().name, "Good");
        // A failed load leaves the modified flag set as it was.
        EXPECT_TRUE (presets().isModified());
    }

    // Id 0 and an id that was never handed out raise the same message.
    EXPECT_EQ (presetErrorOf ([&]
                              { presets().loadPreset (0); }),
               "Invalid preset id");
    EXPECT_EQ (presetErrorOf ([&]
                              { presets().loadPreset (4242); }),
               "Invalid preset id");
    EXPECT_EQ (processor->values(), valuesBefore);
    // No notice for any failed load.
    EXPECT_TRUE (recorder.events.isEmpty());
    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, APresetFileReadsNoOtherFile)
{
    // A document type naming a file elsewhere, and a parameter entity naming another: the parser
    // must not open them (a device file would hang the host, a private one would end up in the
    // state and from there in every preset and session saved after).
    const auto definitions = folders.root.dir.getChildFile ("elsewhere.dtd");
    // Defines the entity level as 1.5, which the preset "Outside" refers to.
    ASSERT_TRUE (definitions.replaceWithText ("<!ENTITY level \"1.5\">"));
    const auto secret = folders.root.dir.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("hunter2 and the rest"));

    // The document type names the definitions file by its full path, and the level value uses its
    // entity.
    ASSERT_TRUE (userFile ("Outside").replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE Qelo SYSTEM \"" + definitions.getFullPathName() + "\">\n"
                                                                                                                                             "<Qelo><PARAM id=\"level\" value=\"&level;\"/></Qelo>"));
    // A parameter entity would pull the text file's contents into x, which is used in a NOTE
    // attribute.
    ASSERT_TRUE (userFile ("Leak").replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE Qelo [ <!ENTITY % f SYSTEM \"" + secret.getFullPathName() + "\"> <!ENTITY x %f; > ]>\n"
                                                                                                                                                    "<Qelo><PARAM id=\"level\" value=\"0.5\"/><NOTE text=\"&x;\"/></Qelo>"));
    captureStdout ([&]
                   { presets().rescanPresets(); });

    for (auto name : { "Outside", "Leak" })
    {
        SCOPED_TRACE (name);
        // Refusing the file with a PresetException also passes; only the outcome below is checked.
        try
        {
            captureStdout ([&]
                           { presets().loadPreset (presets().findPreset ("", name).id); });
        }
        catch (const PresetException&)
        {
        }

        // 0.75 normalised would be the 1.5 taken from the definitions file.
        EXPECT_NE (processor->param ("level").getValue(), 0.75f);
        // The text file's contents must not appear anywhere in the processor's state.
        EXPECT_FALSE (processor->parameters->state.toXmlString().contains ("hunter2"));
    }
}

TEST_F (PresetManagerTest, HostileFilesAreRefusedBeforeJucesParserSeesThem)
{
    // JUCE's parser hangs on the first, reads past its text on the next two and runs out of
    // stack on the nesting; the last file is never read whole.
    std::string deep;
    // 30000 opening tags, far deeper than the parser accepts.
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* name;
        std::string content;
        const char* reason;
    };
    // The shared prefix is 37 bytes and offsets count from zero, so 37 is just after the PARAM.
    // The reference ends the text at 40, and for Deep 130 = 37 + 31 × 3 is where the 32nd "<a>"
    // begins.
    const Case cases[] = {
        { "Instruction", "<Qelo><PARAM id=\"level\" value=\"0.1\"/><?a?>x</Qelo>", "a processing instruction (byte 37)" },
        { "Reference", "<Qelo><PARAM id=\"level\" value=\"0.1\"/>&#x", "malformed character reference (byte 40)" },
        { "Utf8", "<Qelo><PARAM id=\"level\" value=\"0.1\"/>\xe2\x88", "invalid UTF-8 (byte 37)" },
        { "Deep", "<Qelo><PARAM id=\"level\" value=\"0.1\"/>" + deep, "elements nested too deep (byte 130)" },
        { "Huge", "<Qelo><PARAM id=\"level\" value=\"0.1\"/><!--" + std::string (1 << 20, ' ') + "--></Qelo>", "file too large" },
    };

    // Written as raw bytes, so the cut UTF-8 sequence reaches the file unchanged.
    for (const auto& c : cases)
        ASSERT_TRUE (userFile (c.name).replaceWithData (c.content.data(), c.content.size()));
    captureStdout ([&]
                   { presets().rescanPresets(); });
    const auto valuesBefore = processor->values();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (presetErrorOf ([&]
                                  { captureStdout ([&]
                                                   { presets().loadPreset (presets().findPreset ("", c.name).id); }); }),
                   "Error when parsing '" + userFile (c.name).getFullPathName().toStdString() + "': " + c.reason);
        EXPECT_EQ (processor->values(), valuesBefore);
        // Default stays current after every refusal.
        EXPECT_EQ (presets().getCurrentPreset().name, "Default");
    }
}

TEST_F (PresetManagerTest, TheOneProgramIsNamedAfterTheCurrentPreset)
{
    // The processor always reports a single program.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");

    quietly ([&]
             { presets().savePreset ("Warm Lead"); });
    // A save makes the new preset current, and the program name follows it.
    EXPECT_EQ (processor->getProgramName (0), "Warm Lead");

    quietly ([&]
             { presets().loadPreset (1); });
    EXPECT_EQ (processor->getProgramName (0), "Default");
}

//==============================================================================
TEST_F (PresetManagerTest, LookupsMatchWithoutCaseAndAnEmptyGroupMatchesAnyGroup)
{
    // The same name in two groups, to show which one a lookup without a group returns.
    writePresetFile (factoryFile ("Rock", "Lead"), {});
    writePresetFile (factoryFile ("Pop", "Lead"), {});
    captureStdout ([&]
                   { presets().rescanPresets(); });

    // Names match without regard to case, and an empty group matches any group.
    EXPECT_EQ (presets().findPreset ("", "default").id, 1);
    EXPECT_EQ (presets().findPreset ("FACTORY PRESETS", "Default").id, 1);
    // The right name in the wrong group is not found: the empty record has id 0 and empty strings.
    expectSameRecord (presets().findPreset ("User Presets", "Default"), { 0, "", false, "", true, "" });

    EXPECT_EQ (presets().findPreset ("", "lead").group, "Pop"); // first in list order
    EXPECT_EQ (presets().findPreset ("rock", "LEAD").group, "Rock");

    const auto rockPath = factoryFile ("Rock", "Lead").getFullPathName();
    // Paths match without regard to case as well.
    EXPECT_EQ (presets().findPresetByPath (rockPath.toUpperCase()).group, "Rock");
    // An unknown id gives the same empty record as a failed lookup.
    expectSameRecord (presets().getPresetById (77), { 0, "", false, "", true, "" });
}

TEST_F (PresetManagerTest, RelativePresetWrapsAroundTheList)
{
    writePresetFile (userFile ("U"), {});
    writePresetFile (factoryFile ("G", "F"), {});
    captureStdout ([&]
                   { presets().rescanPresets(); });

    // The list is Default, U, F; −1 from Default wraps around to the last record.
    EXPECT_EQ (presets().getRelativePreset (-1).name, "F");
    EXPECT_EQ (presets().getRelativePreset (1).name, "U");
    // 7 steps on a list of three is 7 mod 3 = 1 step, so the answer is U again.
    EXPECT_EQ (presets().getRelativePreset (7).name, "U");

    // The false flag selects F without marking it modified.
    presets().setCurrentPreset (presets().findPreset ("", "F").id, false);
    // One past the last record wraps around to the first.
    EXPECT_EQ (presets().getRelativePreset (1).name, "Default");

    // The current preset gone from the list: the first record, and a line without a line end.
    ASSERT_TRUE (factoryFile ("G", "F").deleteFile());
    captureStdout ([&]
                   { presets().rescanPresets(); });
    // "Preset not found" is printed without a line end, and the first record is returned.
    std::string output = captureStdout ([&]
                                        { EXPECT_EQ (presets().getRelativePreset (1).name, "Default"); });
    EXPECT_EQ (output, "Preset not found");
}

TEST_F (PresetManagerTest, SelectingWithoutLoadingTakesTheFlagAndNotifies)
{
    // Raw 2.0 for level, which must not reach the processor when the preset is only selected.
    writePresetFile (userFile ("Sel"), { { "level", 2.0f } });
    captureStdout ([&]
                   { presets().rescanPresets(); });
    const int id = presets().findPreset ("", "Sel").id;
    presets().addListener (&recorder);

    // On the message thread the notices come at once; the parameters are not touched.
    presets().setCurrentPreset (id, true);
    // On the message thread the preset notice comes before the flag's, and both arrive at once.
    EXPECT_EQ (recorder.events.joinIntoString (","), "preset Sel,modified");
    EXPECT_TRUE (presets().isModified());
    // Level keeps its default, 0.5 normalised.
    EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.5f);

    // Not modified: the values now are the snapshot.
    processor->param ("level").setValueNotifyingHost (0.7f);
    // Selecting unmodified takes the current values, with level at 0.7, as the new snapshot.
    presets().setCurrentPreset (id, false);
    // Setting the value it already has leaves the flag clear.
    processor->param ("level").setValueNotifyingHost (0.7f);
    EXPECT_FALSE (presets().isModified());

    // From a host thread the notices are posted and read the state when they run.
    recorder.events.clear();
    // Posts notices for selecting Default as modified.
    std::thread host ([&]
                      { presets().setCurrentPreset (1, true); });
    host.join();
    EXPECT_TRUE (recorder.events.isEmpty());
    // Changes the state again on the message thread before the posted notices run; its own notices
    // are then cleared.
    presets().setCurrentPreset (id, false);
    recorder.events.clear();
    pumpMessages (30);
    // The posted notices report the state at the time they run, Sel and unmodified, not Default
    // and modified.
    EXPECT_EQ (recorder.events.joinIntoString (","), "preset Sel,unmodified");

    EXPECT_EQ (presetErrorOf ([&]
                              { presets().setCurrentPreset (999, false); }),
               "Invalid preset id");
    // The failed selection keeps Sel current.
    EXPECT_EQ (presets().getCurrentPreset().id, id);
    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, DeleteRemovesTheFileAndTheRecord)
{
    writePresetFile (userFile ("Gone"), {});
    captureStdout ([&]
                   { presets().rescanPresets(); });
    const int id = presets().findPreset ("", "Gone").id;
    presets().addListener (&recorder);

    const auto path = userFile ("Gone").getFullPathName().toStdString();
    // Deleting prints its own line and then the line a rescan prints for a vanished file.
    EXPECT_EQ (captureStdout ([&]
                              { presets().deletePreset (id); }),
               "Deleting " + path + "\nPreset 'Gone' no longer exists\n");
    EXPECT_FALSE (userFile ("Gone").exists());
    EXPECT_EQ (presets().getPresets().size(), 1);
    // One list notice and nothing else.
    EXPECT_EQ (recorder.events.joinIntoString (","), "list");

    // The built-in record and unknown ids do nothing.
    EXPECT_EQ (captureStdout ([&]
                              { presets().deletePreset (1); presets().deletePreset (id); presets().deletePreset (0); }),
               "");
    EXPECT_EQ (presets().getPresets().size(), 1);
    presets().removeListener (&recorder);
}

TEST_F (PresetManagerTest, ListenersAreAddedOnceAndNullIsIgnored)
{
    // Null is ignored rather than stored.
    presets().addListener (nullptr);
    presets().addListener (&recorder);
    // Adding the same listener twice registers it only once.
    presets().addListener (&recorder);

    presets().loadPreset (1);
    // Two notices, not four, so the recorder was called only once per notice.
    EXPECT_EQ (recorder.events.joinIntoString (","), "preset Default,unmodified");

    presets().removeListener (&recorder);
    presets().loadPreset (1);
    // After removal the second load reaches the recorder no more.
    EXPECT_EQ (recorder.events.size(), 2);
}
