// The host detector's core, built natively on the stand-in Windows layer: the installer's
// stack is played by InstallerStack, the process snapshot serves the lists given here.

#include "Tamrik.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The POSIX process environment, passed to posix_spawn in the machine snapshot test.
extern char** environ;

namespace
{
using Strings = std::vector<std::wstring>;

// The installer's side of the stack: nodes made and released as the installer does.
class InstallerStack
{
public:
    // size is the string size in WCHARs that is handed to the plugin and used for every node
    // pushed here.
    explicit InstallerStack (int size)
        : stringSize (size)
    {
    }

    // Frees the nodes still on the stack, so the live allocation count falls back to zero when a
    // stack goes out of scope.
    ~InstallerStack()
    {
        while (top != nullptr)
        {
            NsisStackNode* node = top;
            top = node->next;
            GlobalFree (node);
        }
    }

    void push (const std::wstring& text)
    {
        // Each node is the header plus stringSize WCHARs, zero-filled by GPTR; lstrcpynW then
        // copies at most stringSize − 1 characters and terminates them.
        auto* node = static_cast<NsisStackNode*> (GlobalAlloc (GPTR, sizeof (NsisStackNode) + (size_t) stringSize * sizeof (WCHAR)));
        lstrcpynW (node->text, text.c_str(), stringSize);
        node->next = top;
        top = node;
    }

    // Lists the texts from the top down, so the first element is the one pushed last.
    Strings contents() const
    {
        Strings result;
        for (const NsisStackNode* node = top; node != nullptr; node = node->next)
            result.push_back (node->text);
        return result;
    }

    // Both calls pass a null window or the given one, the string size, the variables buffer, the
    // address of top (so the plugin can push and pop) and a null last argument.
    void getDawProcesses() { ::getDawProcesses (nullptr, stringSize, variables, &top, nullptr); }
    void customUi (HWND parent) { ::nsis_custom_ui (parent, stringSize, variables, &top, nullptr); }

    const int stringSize;

private:
    NsisStackNode* top = nullptr;
    // A zero-filled buffer passed as the variables argument.
    WCHAR variables[25 * 1024] = {};
};

// Makes the next snapshot enumerate exactly these names, in this order.
void serve (const Strings& names)
{
    std::vector<const WCHAR*> pointers;
    for (const auto& n : names)
        pointers.push_back (n.c_str());
    standInServeProcesses (pointers.data(), (int) pointers.size());
}

class TamrikTest : public ::testing::Test
{
protected:
    // Each test starts from a reset snapshot and message box state.
    void SetUp() override { standInReset(); }

    void TearDown() override
    {
        // Every test, failure paths included, must leave no snapshot handle open.
        EXPECT_EQ (standInOpenSnapshots(), 0) << "the snapshot handle must be closed";
        standInReset();
    }
};

// One realistic executable name for each entry of the host table, in table order.
const Strings hostNames = {
    L"Ableton Live 11 Suite.exe",
    L"Adobe Audition.exe",
    L"Adobe Premiere Pro.exe",
    L"ProTools.exe",
    L"SONAR.exe",
    L"Cakewalk.exe",
    L"GarageBand.exe",
    L"Logic Pro X.exe",
    L"MainStage 3.exe",
    L"Waveform 12.exe",
    L"Tracktion.exe",
    L"reaper.exe",
    L"Cubase13.exe",
    L"VSTBridgeApp.exe",
    L"Nuendo 12.exe",
    L"WaveLab Pro 11.exe",
    L"Maschine 2.exe",
    L"FL64.exe",
    L"ILBridge.exe",
    L"Studio One.exe",
    L"Digital Performer.exe",
    L"vst_scanner.exe",
    L"Merging Technologies Pyramix.exe",
    L"Sequoia.exe",
    L"Reason.exe",
    L"Renoise.exe",
    L"Resolve.exe",
    L"Bitwig Studio.exe",
    L"SADiE6.exe",
    L"pluginval.exe",
    L"AudioPluginHost.exe",
    L"Vienna Ensemble Pro.exe",
};

// Near misses: the blank after "live" and the dot after "ilbridge" are part of their entries.
const Strings otherNames = {
    L"Ableton Live.exe",
    L"Live.exe",
    L"olive.exe",
    L"ilbridge64.exe",
    L"FL.exe",
    L"StudioOne.exe",
    L"Bitwig.exe",
    L"explorer.exe",
    L"svchost.exe",
    L"notepad.exe",
    L"",
    L"setup.exe",
};
} // namespace

//==============================================================================
TEST_F (TamrikTest, NoHostRunningLeavesExactlyZero)
{
    // Both an empty process list and a list of near misses must push only the count, 0.
    for (const auto& processes : { Strings {}, otherNames })
    {
        serve (processes);
        InstallerStack stack (1024);
        stack.getDawProcesses();
        EXPECT_EQ (stack.contents(), Strings { L"0" });
    }
}

// Each realistic name, alone in the list, must be found and pushed exactly as enumerated, under
// the count 1.
TEST_F (TamrikTest, EveryTableEntryFindsItsHostAsReported)
{
    for (const auto& name : hostNames)
    {
        SCOPED_TRACE (std::string (name.begin(), name.end()));
        serve ({ name });
        InstallerStack stack (1024);
        stack.getDawProcesses();
        EXPECT_EQ (stack.contents(), (Strings { L"1", name }));
    }

    // Matching ignores case, but the name is pushed with the case it was enumerated in.
    for (const auto& name : { L"REAPER.EXE", L"STUDIO ONE.EXE", L"ABLETON LIVE 12 LITE.EXE" })
    {
        serve ({ name });
        InstallerStack stack (1024);
        stack.getDawProcesses();
        EXPECT_EQ (stack.contents(), (Strings { L"1", name })) << "upper case matches and is kept";
    }
}

TEST_F (TamrikTest, NearMissesAreNotHosts)
{
    for (const auto& name : otherNames)
    {
        SCOPED_TRACE (std::string (name.begin(), name.end()));
        serve ({ name });
        InstallerStack stack (1024);
        stack.getDawProcesses();
        EXPECT_EQ (stack.contents(), Strings { L"0" });
    }
}

TEST_F (TamrikTest, CountOnTopThenLastEnumeratedFirst)
{
    // Two hosts alone, then every host among other processes.
    serve ({ L"Studio One.exe", L"REAPER.exe" });
    {
        InstallerStack stack (1024);
        stack.push (L"below");
        stack.getDawProcesses();
        // Names are pushed in enumeration order, so the last one enumerated ends nearest the top.
        // The count goes on last, above them, and the node pushed earlier stays at the bottom.
        EXPECT_EQ (stack.contents(), (Strings { L"2", L"REAPER.exe", L"Studio One.exe", L"below" }));
    }

    // Interleaves each host with a non-host, using i % otherNames.size() to cycle through the near
    // misses, the empty name among them.
    Strings processes;
    for (size_t i = 0; i < hostNames.size(); ++i)
    {
        processes.push_back (hostNames[i]);
        processes.push_back (otherNames[i % otherNames.size()]);
    }

    serve (processes);
    InstallerStack stack (1024);
    stack.getDawProcesses();

    // The count is hostNames.size(), 32 here, followed by the hosts in reverse table order, with
    // none of the other names among them.
    Strings expected { std::to_wstring (hostNames.size()) };
    expected.insert (expected.end(), hostNames.rbegin(), hostNames.rend());
    EXPECT_EQ (stack.contents(), expected);
}

TEST_F (TamrikTest, ANameMatchingSeveralEntriesIsPushedOnce)
{
    // Each name contains several table entries, yet each is pushed once, so the count is 2 and not
    // the number of matches.
    serve ({ L"Studio One Reason Bridge.exe", L"reason live reaper.exe" });
    InstallerStack stack (1024);
    stack.getDawProcesses();
    EXPECT_EQ (stack.contents(), (Strings { L"2", L"reason live reaper.exe", L"Studio One Reason Bridge.exe" }));
}

TEST_F (TamrikTest, StringsAreCutToStringSizeMinusOne)
{
    const std::wstring name = L"REAPER.exe";
    serve ({ name });

    // Size 1 leaves room only for the terminator, so both texts come out empty. Size 6 cuts the
    // name to REAPE, and size 11 keeps all ten characters.
    for (int stringSize : { 1, 2, 6, 10, 11, 1024 })
    {
        SCOPED_TRACE (stringSize);
        InstallerStack stack (stringSize);
        stack.getDawProcesses();

        const auto cut = [stringSize] (const std::wstring& s)
        { return s.substr (0, (size_t) stringSize - 1); };
        EXPECT_EQ (stack.contents(), (Strings { cut (L"1"), cut (name) }));
    }

    // Names run up to the snapshot's 259 characters.
    const std::wstring longName = L"Reaper " + std::wstring (248, L'x') + L".exe";
    // 7 + 248 + 4 = 259 characters, the longest name tried here; with a 1024 string size it must
    // come back whole.
    ASSERT_EQ (longName.size(), 259u);
    serve ({ longName });
    InstallerStack stack (1024);
    stack.getDawProcesses();
    EXPECT_EQ (stack.contents(), (Strings { L"1", longName }));
}

TEST_F (TamrikTest, SnapshotFailureLeavesOnlyZero)
{
    serve ({ L"REAPER.exe" });
    // Even when the snapshot fails, the count 0 is pushed, and the node below it is left as it
    // was.
    standInSetSnapshotFails (TRUE);
    InstallerStack stack (1024);
    stack.push (L"below");
    stack.getDawProcesses();
    EXPECT_EQ (stack.contents(), (Strings { L"0", L"below" }));
}

TEST_F (TamrikTest, NoStackMeansNothingPushedOrPopped)
{
    serve ({ L"REAPER.exe", L"Studio One.exe" });
    // With a null stack, getDawProcesses must leave no allocation live. The custom UI then shows 1
    // and Nothing, the same result as for an empty stack.
    getDawProcesses (nullptr, 1024, nullptr, nullptr, nullptr);
    EXPECT_EQ (standInLiveAllocations(), 0);

    HWND owner = reinterpret_cast<HWND> (0x1234);
    nsis_custom_ui (owner, 1024, nullptr, nullptr, nullptr);
    ASSERT_EQ (standInMessageBoxCount(), 2);
    EXPECT_STREQ (standInMessageBoxAt (0)->text, L"1");
    EXPECT_STREQ (standInMessageBoxAt (1)->text, L"Nothing");
}

TEST_F (TamrikTest, FailedAllocationPushesNothing)
{
    serve ({ L"REAPER.exe" });
    InstallerStack stack (1024);
    stack.push (L"below");
    // While allocation fails, nothing is pushed, not even the count, and the existing node stays.
    standInSetAllocationFails (TRUE);
    stack.getDawProcesses();
    standInSetAllocationFails (FALSE);
    EXPECT_EQ (stack.contents(), Strings { L"below" });

    // A string size that leaves no room for even the terminator makes no node at all.
    for (int stringSize : { 0, -1, -4 })
    {
        NsisStackNode* top = nullptr;
        getDawProcesses (nullptr, stringSize, nullptr, &top, nullptr);
        EXPECT_EQ (top, nullptr) << stringSize;
        // The one live allocation is the below node still held by stack.
        EXPECT_EQ (standInLiveAllocations(), 1);
    }
}

TEST_F (TamrikTest, NodesAreReleasedByWhoPopsThem)
{
    serve ({ L"REAPER.exe", L"Studio One.exe" });
    {
        InstallerStack stack (1024);
        stack.getDawProcesses();
        // Two host names plus the count make three live nodes.
        EXPECT_EQ (standInLiveAllocations(), 3);
        stack.customUi (nullptr);
        EXPECT_EQ (standInLiveAllocations(), 2) << "the popped node is freed";
    }
    // Leaving the scope frees the remaining two through InstallerStack's destructor.
    EXPECT_EQ (standInLiveAllocations(), 0);
}

//==============================================================================
TEST_F (TamrikTest, CustomUiShowsPopResultAndString)
{
    struct Case
    {
        const char* what;
        Strings stack; // from the top
        const WCHAR* result;
        std::wstring shown;
        Strings left;
    };

    // The longest string the custom UI shows whole: one less than its buffer size, to leave room
    // for the terminator. Longer strings are cut to this length.
    const std::wstring longest (TAMRIK_CUSTOM_UI_BUFFER_SIZE - 1, L'a');

    // The first box shows the pop result, 1 when the stack was empty and 0 when a string was
    // popped; the second box shows that string, or Nothing.
    const Case cases[] = {
        { "empty stack", {}, L"1", L"Nothing", {} },
        { "one string", { L"Hello" }, L"0", L"Hello", {} },
        { "empty string", { L"" }, L"0", L"", {} },
        { "only the top string", { L"first", L"second" }, L"0", L"first", { L"second" } },
        { "fills the buffer", { longest }, L"0", longest, {} },
        { "one too long", { longest + L"b" }, L"0", longest, {} },
        { "far too long", { longest + std::wstring (700, L'c') }, L"0", longest, {} },
    };

    HWND owner = reinterpret_cast<HWND> (0x5678);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Resets per case, so the message box indices start at 0 again.
        standInReset();

        InstallerStack stack (1024);
        // Pushes from the bottom up, so that the first element of c.stack ends on top.
        for (auto it = c.stack.rbegin(); it != c.stack.rend(); ++it)
            stack.push (*it);

        stack.customUi (owner);

        ASSERT_EQ (standInMessageBoxCount(), 2);
        const std::wstring shown[] = { c.result, c.shown };

        for (int i = 0; i < 2; ++i)
        {
            const auto* box = standInMessageBoxAt (i);
            EXPECT_EQ (box->text, shown[i]);
            EXPECT_STREQ (box->caption, L"Custom UI Plugin");
            EXPECT_EQ (box->type, MB_ICONINFORMATION);
            EXPECT_EQ (box->owner, owner);
        }

        EXPECT_EQ (stack.contents(), c.left);
    }
}

//==============================================================================
// The stand-in's default snapshot: this machine's processes, as a manual run of
// tamrik_scan shows them. A program file named like a host is found by its name.
TEST_F (TamrikTest, MachineSnapshotFindsARunningHost)
{
    namespace fs = std::filesystem;
    // A per-process directory name, so that runs in parallel do not share the copied file.
    const fs::path dir = fs::temp_directory_path() / ("tamrik-" + std::to_string (getpid()));
    fs::create_directories (dir);
    const fs::path host = dir / "REAPER.exe";
    // A copy of /bin/sleep under a host name, so the machine's process list shows REAPER.exe.
    fs::copy_file ("/bin/sleep", host, fs::copy_options::overwrite_existing);

    pid_t child = 0;
    // argv[0] carries the host name too, and sleep 30 keeps the child alive through the scan; it
    // is killed right after.
    char arg0[] = "REAPER.exe";
    char arg1[] = "30";
    char* argv[] = { arg0, arg1, nullptr };
    ASSERT_EQ (posix_spawn (&child, host.c_str(), nullptr, nullptr, argv, environ), 0);

    // The snapshot now enumerates this machine's real processes instead of a served list.
    standInServeMachineProcesses();
    InstallerStack stack (1024);
    stack.getDawProcesses();
    const Strings found = stack.contents();

    // Kills, reaps and removes before any assertion, so a failing ASSERT cannot leave the child or
    // the directory behind.
    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
    fs::remove_all (dir);

    ASSERT_FALSE (found.empty());
    // The top must be the count of the names below it; other host-named processes on the machine
    // may also appear.
    EXPECT_EQ (found.front(), std::to_wstring (found.size() - 1));
    EXPECT_NE (std::find (found.begin() + 1, found.end(), L"REAPER.exe"), found.end());
}
