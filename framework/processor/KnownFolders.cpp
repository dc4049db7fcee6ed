/*
 * Resolves the per-user and machine-wide application-data folders: a test override when one is
 * set, otherwise the platform's own folder. ScopedOverride swaps both overrides in under one spin
 * lock and puts the earlier pair back when it is destroyed, so nested overrides unwind in reverse
 * order.
 */
#include "KnownFolders.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>
#endif

namespace KnownFolders
{
namespace
{
juce::SpinLock overrideLock;
juce::File userOverride, commonOverride;

#if JUCE_WINDOWS
using Folder = int;
constexpr Folder userFolder = CSIDL_APPDATA;
constexpr Folder commonFolder = CSIDL_COMMON_APPDATA;

// The shell's folder, not created when missing; an empty path when the shell cannot give it.
juce::File platformFolder (Folder csidl)
{
    // The buffer is zeroed, and FALSE asks the shell not to create the folder.
    WCHAR path[MAX_PATH + 1] = {};
    if (! SHGetSpecialFolderPathW (nullptr, path, csidl, FALSE))
        return {};
    return juce::File (juce::String (path));
}
#else
using Folder = juce::File::SpecialLocationType;
constexpr Folder userFolder = juce::File::userApplicationDataDirectory;
constexpr Folder commonFolder = juce::File::commonApplicationDataDirectory;

juce::File platformFolder (Folder type)
{
    return juce::File::getSpecialLocation (type);
}
#endif

// The lock covers only the read of the override; the platform is asked after it is released.
juce::File overriddenOr (const juce::File& overrideFolder, Folder folder)
{
    {
        const juce::SpinLock::ScopedLockType sl (overrideLock);
        // A default-constructed File means no override, so a ScopedOverride given one for a single
        // side leaves that side on the platform folder.
        if (overrideFolder != juce::File())
            return overrideFolder;
    }
    return platformFolder (folder);
}
} // namespace

juce::File getUserApplicationData()
{
    return overriddenOr (userOverride, userFolder);
}

juce::File getCommonApplicationData()
{
    return overriddenOr (commonOverride, commonFolder);
}

ScopedOverride::ScopedOverride (const juce::File& userFolder, const juce::File& commonFolder)
{
    const juce::SpinLock::ScopedLockType sl (overrideLock);
    // The earlier pair is kept so that the destructor restores it.
    previousUser = userOverride;
    previousCommon = commonOverride;
    userOverride = userFolder;
    commonOverride = commonFolder;
}

ScopedOverride::~ScopedOverride()
{
    const juce::SpinLock::ScopedLockType sl (overrideLock);
    userOverride = previousUser;
    commonOverride = previousCommon;
}
} // namespace KnownFolders
