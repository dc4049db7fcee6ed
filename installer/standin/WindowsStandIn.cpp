/*
 * Implements the Windows calls of the host detector for native builds, all backed by one
 * StandInState. A snapshot copies its names when made, either the served list or this machine's
 * processes from /proc in pid order, and Process32FirstW and Process32NextW walk that copy.
 * GlobalAlloc and GlobalFree keep a count of live blocks, MessageBoxW records each call, and the
 * standIn functions set the switches and read the counts. standInReset leaves the allocation count
 * and open snapshots as they are.
 */
#include "WindowsStandIn.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    struct Snapshot
    {
        std::vector<std::wstring> names;
        size_t next = 0;
    };

    struct RecordedBox
    {
        HWND owner;
        std::wstring text, caption;
        UINT type;
    };

    struct StandInState
    {
        bool serveMachine = true;
        std::vector<std::wstring> served;
        bool snapshotFails = false;
        bool allocationFails = false;
        int liveAllocations = 0;
        // Holds every snapshot not yet closed; a handle counts as valid only while it is in here.
        std::set<Snapshot*> openSnapshots;
        // Each box is held by pointer so its strings never move when the vector grows, which keeps
        // the text and caption pointers in boxViews valid.
        std::vector<std::unique_ptr<RecordedBox>> boxes;
        std::vector<StandInMessageBox> boxViews;
    };

    StandInState& state()
    {
        static StandInState s;
        return s;
    }

    // Bytes widened one by one: process names here are file names, mostly ASCII.
    std::wstring widen (const std::string& s)
    {
        std::wstring w;
        // Each byte becomes one code unit, so a UTF-8 name containing "é" comes out with two
        // characters for it.
        for (unsigned char c : s)
            w += (wchar_t) c;
        return w;
    }

    std::string baseName (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    // The executable's file name as Windows reports it: the name of the program file,
    // or for processes without one (kernel threads) the kernel's command name.
    std::vector<std::wstring> machineProcesses()
    {
        std::vector<std::wstring> names;
        std::vector<long> pids;

        if (DIR* proc = opendir ("/proc"))
        {
            while (dirent* e = readdir (proc))
            {
                char* end = nullptr;
                const long pid = std::strtol (e->d_name, &end, 10);
                // Only names made wholly of digits count: "123" is taken, while "self" leaves end
                // at the name's start and is skipped.
                if (end != e->d_name && *end == 0)
                    pids.push_back (pid);
            }
            closedir (proc);
        }

        // readdir gives no set order; sorting keeps the snapshot list stable and ordered by pid.
        std::sort (pids.begin(), pids.end());

        for (long pid : pids)
        {
            const std::string dir = "/proc/" + std::to_string (pid);
            char target[PATH_MAX];
            // readlink writes no terminator, so one byte is kept free for it; a failed or empty
            // link falls back to comm.
            const ssize_t n = readlink ((dir + "/exe").c_str(), target, sizeof (target) - 1);
            std::string name;

            if (n > 0)
            {
                target[n] = 0;
                name = baseName (target);
                // The kernel appends this suffix when the program file has been removed; dropping
                // it leaves the file's own name.
                const std::string deleted = " (deleted)";
                if (name.size() > deleted.size() && name.compare (name.size() - deleted.size(), deleted.size(), deleted) == 0)
                    name.resize (name.size() - deleted.size());
            }
            else
            {
                std::ifstream comm (dir + "/comm");
                if (! std::getline (comm, name))
                    continue;   // gone meanwhile
            }

            names.push_back (widen (name));
        }

        return names;
    }

    bool fillEntry (Snapshot* snapshot, PROCESSENTRY32W* entry)
    {
        // As with the Windows call, a caller must set dwSize to the structure's size first; a
        // wrong size or an exhausted list gives false.
        if (entry == nullptr || entry->dwSize != sizeof (PROCESSENTRY32W) || snapshot->next >= snapshot->names.size())
            return false;

        const size_t index = snapshot->next++;
        const std::wstring& name = snapshot->names[index];
        // Cut to 259 characters so the terminator still fits in the 260-element szExeFile.
        const size_t length = std::min (name.size(), (size_t) MAX_PATH - 1);

        entry->cntUsage = 0;
        // Ids are the list position plus 4: the first entry gets 4, the third 6.
        entry->th32ProcessID = (DWORD) (index + 4);
        entry->th32DefaultHeapID = 0;
        entry->th32ModuleID = 0;
        entry->cntThreads = 1;
        entry->th32ParentProcessID = 0;
        entry->pcPriClassBase = 8;
        entry->dwFlags = 0;
        std::wmemcpy (entry->szExeFile, name.data(), length);
        entry->szExeFile[length] = 0;
        return true;
    }

    Snapshot* findSnapshot (HANDLE handle)
    {
        // The set lookup turns unknown, closed or INVALID_HANDLE_VALUE handles into null before
        // any dereference.
        auto* snapshot = static_cast<Snapshot*> (handle);
        return state().openSnapshots.count (snapshot) != 0 ? snapshot : nullptr;
    }
}

//==============================================================================
extern "C" HANDLE CreateToolhelp32Snapshot (DWORD flags, DWORD processId)
{
    (void) processId;
    auto& s = state();

    if (s.snapshotFails)
        return INVALID_HANDLE_VALUE;

    auto* snapshot = new Snapshot();

    // Names are copied when the snapshot is made, so serving a new list later leaves it unchanged;
    // without the process flag the snapshot has no entries.
    if ((flags & TH32CS_SNAPPROCESS) != 0)
        snapshot->names = s.serveMachine ? machineProcesses() : s.served;

    s.openSnapshots.insert (snapshot);
    return snapshot;
}

extern "C" BOOL Process32FirstW (HANDLE handle, PROCESSENTRY32W* entry)
{
    auto* snapshot = findSnapshot (handle);
    if (snapshot == nullptr)
        return FALSE;

    // Restarts the walk, so First may be called again on the same snapshot.
    snapshot->next = 0;
    return fillEntry (snapshot, entry) ? TRUE : FALSE;
}

extern "C" BOOL Process32NextW (HANDLE handle, PROCESSENTRY32W* entry)
{
    auto* snapshot = findSnapshot (handle);
    return snapshot != nullptr && fillEntry (snapshot, entry) ? TRUE : FALSE;
}

extern "C" BOOL CloseHandle (HANDLE handle)
{
    auto* snapshot = findSnapshot (handle);
    if (snapshot == nullptr)
        return FALSE;

    state().openSnapshots.erase (snapshot);
    delete snapshot;
    return TRUE;
}

extern "C" HGLOBAL GlobalAlloc (UINT flags, SIZE_T bytes)
{
    auto& s = state();

    // A failed or zero-size request returns null and is not counted.
    if (s.allocationFails || bytes == 0)
        return nullptr;

    void* memory = (flags & GMEM_ZEROINIT) != 0 ? std::calloc (1, bytes) : std::malloc (bytes);
    if (memory != nullptr)
        ++s.liveAllocations;

    return memory;
}

extern "C" HGLOBAL GlobalFree (HGLOBAL memory)
{
    if (memory != nullptr)
    {
        --state().liveAllocations;
        std::free (memory);
    }

    return nullptr;
}

extern "C" WCHAR* lstrcpynW (WCHAR* destination, const WCHAR* source, int maxLength)
{
    WCHAR* d = destination;

    // Copies at most maxLength - 1 characters and terminates when maxLength > 0: with maxLength 4
    // and "abcdef" the result is "abc"; with 0 nothing is written.
    while (maxLength > 1 && *source != 0)
    {
        *d++ = *source++;
        --maxLength;
    }

    if (maxLength > 0)
        *d = 0;

    return destination;
}

extern "C" int wsprintfW (WCHAR* destination, const WCHAR* format, ...)
{
    // Windows formats into at most 1024 characters.
    va_list args;
    va_start (args, format);
    const int n = std::vswprintf (destination, 1024, format, args);
    va_end (args);
    return n;
}

extern "C" int MessageBoxW (HWND owner, const WCHAR* text, const WCHAR* caption, UINT type)
{
    auto& s = state();
    // A null text or caption is recorded as an empty string, so the views never hold null.
    s.boxes.push_back (std::make_unique<RecordedBox> (RecordedBox { owner, text != nullptr ? text : L"",
                                                                    caption != nullptr ? caption : L"", type }));
    const auto& box = *s.boxes.back();
    s.boxViews.push_back ({ box.owner, box.text.c_str(), box.caption.c_str(), box.type });
    return IDOK;
}

//==============================================================================
extern "C" void standInServeProcesses (const WCHAR* const* names, int count)
{
    auto& s = state();
    s.serveMachine = false;
    s.served.assign (names, names + count);
}

extern "C" void standInServeMachineProcesses (void)
{
    state().serveMachine = true;
}

extern "C" void standInSetSnapshotFails (BOOL fails)
{
    state().snapshotFails = fails != FALSE;
}

extern "C" void standInSetAllocationFails (BOOL fails)
{
    state().allocationFails = fails != FALSE;
}

extern "C" int standInLiveAllocations (void)
{
    return state().liveAllocations;
}

extern "C" int standInOpenSnapshots (void)
{
    return (int) state().openSnapshots.size();
}

extern "C" int standInMessageBoxCount (void)
{
    return (int) state().boxViews.size();
}

extern "C" const StandInMessageBox* standInMessageBoxAt (int index)
{
    const auto& views = state().boxViews;
    return index >= 0 && (size_t) index < views.size() ? &views[(size_t) index] : nullptr;
}

extern "C" void standInReset (void)
{
    auto& s = state();
    s.serveMachine = true;
    s.served.clear();
    s.snapshotFails = false;
    s.allocationFails = false;
    // Views are cleared together with the boxes, since their pointers point into the boxes'
    // strings.
    s.boxViews.clear();
    s.boxes.clear();
}
