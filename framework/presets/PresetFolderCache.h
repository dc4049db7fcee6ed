#pragma once

#include "../processor/FileProbe.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <unordered_map>
#include <vector>

/** The folder listings a preset rescan reads, each read again only when the folder may have
    changed, so that the periodic rescan of a large preset folder that nothing touched costs a
    few status look-ups instead of a listing.

    A folder is listed again when its status differs from the one it had when it was last
    listed (an entry added, removed or renamed changes it), when one of its links now leads to
    something of another kind, or when it was listed within settleTimeNs of its last change: a
    change in the same tick of a coarse file-system clock (whole seconds, or two on FAT) would
    leave its status as it was. Message thread only. */
class PresetFolderCache
{
public:
    explicit PresetFolderCache (const juce::String& presetFileExtension);

    /** The regular files (links followed) directly in the folder whose names end in the preset
        extension, whatever its letter case, in the order the file system gives them. Sets
        listed when the folder was read afresh, else leaves it. */
    const juce::Array<juce::File>& presetFiles (const juce::File& folder, bool& listed);

    /** The folders (links followed) directly in the folder, hidden ones included. */
    const juce::Array<juce::File>& subfolders (const juce::File& folder, bool& listed);

    /** Forgets the folders not asked for since the last call; true when there were any. */
    bool endScan();

    /** Two seconds of FAT's clock, and some. */
    static constexpr juce::int64 settleTimeNs = 3000000000LL;

    /** The time compared with the folders' times, in ns since 1970. */
    static juce::int64 now();

    /** Makes now() read a fixed time while it exists (tests). */
    class ScopedClock
    {
    public:
        explicit ScopedClock (juce::int64 nowNs);
        ~ScopedClock();

    private:
        juce::int64 previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedClock)
    };

private:
    struct Listing
    {
        FileProbe::Status status;
        bool settled = false;
        bool used = false;
        juce::Array<juce::File> found;
        std::vector<std::pair<juce::File, FileProbe::Kind>> links; // looked at again at every scan
    };

    const juce::Array<juce::File>& get (const juce::File& folder, bool wantFolders, bool& listed);
    bool isUpToDate (const Listing& listing, const FileProbe::Status& status) const;
    /** False when the folder could not be read. */
    bool list (const juce::File& folder, bool wantFolders, Listing& listing) const;

    juce::String extension;
    std::unordered_map<juce::String, Listing> listings;

    static std::atomic<juce::int64> fixedNow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetFolderCache)
};
