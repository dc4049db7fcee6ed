/*
 * Caches folder listings for preset rescans. For each call, get() decides from the folder's status
 * whether to return the stored listing or list the folder afresh. Each call marks its listing
 * used, and endScan drops the listings left unmarked since the previous endScan. A scan's calls
 * must therefore all come before its endScan.
 */
#include "PresetFolderCache.h"

std::atomic<juce::int64> PresetFolderCache::fixedNow { 0 };

PresetFolderCache::PresetFolderCache (const juce::String& presetFileExtension)
    : extension (presetFileExtension)
{
}

const juce::Array<juce::File>& PresetFolderCache::presetFiles (const juce::File& folder, bool& listed)
{
    return get (folder, false, listed);
}

const juce::Array<juce::File>& PresetFolderCache::subfolders (const juce::File& folder, bool& listed)
{
    return get (folder, true, listed);
}

const juce::Array<juce::File>& PresetFolderCache::get (const juce::File& folder, bool wantFolders, bool& listed)
{
    // The prefix keeps one path's file listing and subfolder listing apart as two entries.
    auto& listing = listings[(wantFolders ? "d " : "f ") + folder.getFullPathName()];
    listing.used = true;

    // Taken before the status, so a change made after this moment can never count as settled.
    const auto start = now();
    const auto status = FileProbe::statusOf (folder);
    if (isUpToDate (listing, status))
        return listing.found;

    listing.status = status;
    const bool complete = list (folder, wantFolders, listing);

    // Read within the settle time of its last change, the listing may miss a change made after
    // it in the same clock tick: it is read again at the next scan, as is one that failed.
    const auto lastChange = juce::jmax (status.modifiedNs, status.changedNs);
    // With start at 10 s, the settle bound is 7 s. A folder last changed at 8 s is read again at
    // the next scan, while one changed at 6 s is settled. A path that is not a folder is settled
    // at once.
    listing.settled = complete && (status.kind != FileProbe::Kind::directory || lastChange <= start - settleTimeNs);

    listed = true;
    return listing.found;
}

bool PresetFolderCache::isUpToDate (const Listing& listing, const FileProbe::Status& status) const
{
    if (! listing.settled || status != listing.status)
        return false;

    // A link's target can come, go or change its kind without the folder changing.
    for (const auto& [file, kind] : listing.links)
        if (FileProbe::statusOf (file).kind != kind)
            return false;

    return true;
}

bool PresetFolderCache::list (const juce::File& folder, bool wantFolders, Listing& listing) const
{
    listing.found.clearQuick();
    listing.links.clear();

    std::vector<FileProbe::Entry> entries;
    const auto wanted = [&] (const juce::String& name)
    { return wantFolders || name.endsWithIgnoreCase (extension); };

    // A missing path, or one that is not a folder, gives an empty listing that still counts as
    // complete.
    if (listing.status.kind != FileProbe::Kind::directory)
        return true; // nothing to list
    if (! FileProbe::listFolder (folder, wanted, entries))
        return false;

    const auto kept = wantFolders ? FileProbe::Kind::directory : FileProbe::Kind::regular;
    for (const auto& entry : entries)
    {
        const auto file = folder.getChildFile (entry.name);
        if (entry.isLink)
            listing.links.emplace_back (file, entry.kind);
        // A link counts by its target's kind, so a link to a folder is kept as a subfolder.
        if (entry.kind == kept)
            listing.found.add (file);
    }
    return true;
}

bool PresetFolderCache::endScan()
{
    bool dropped = false;
    for (auto it = listings.begin(); it != listings.end();)
    {
        if (! it->second.used)
        {
            it = listings.erase (it);
            dropped = true;
            continue;
        }
        // Cleared so that a listing survives the next endScan only if that scan asks for it again.
        it->second.used = false;
        ++it;
    }
    return dropped;
}

juce::int64 PresetFolderCache::now()
{
    const auto fixed = fixedNow.load();
    // Milliseconds are scaled to nanoseconds, so 1500 ms gives 1500000000 ns.
    return fixed != 0 ? fixed : juce::Time::currentTimeMillis() * 1000000LL;
}

PresetFolderCache::ScopedClock::ScopedClock (juce::int64 nowNs)
    : previous (fixedNow.exchange (nowNs))
{
}

PresetFolderCache::ScopedClock::~ScopedClock()
{
    fixedNow = previous;
}
