#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Looks at paths in the user's folders without opening them, and reads only regular files.

    A named pipe, a device or a link to one where a settings or preset file should be would
    block or never end if it were opened and read like a file, and a link may loop. Everything
    here follows links, never opens anything but a regular file for reading, and opens even that
    so that it cannot block if the path is swapped for something else after it was checked. The
    platform code of it all lives in FileProbe.cpp. */
namespace FileProbe
{
enum class Kind
{
    missing,   // nothing there, or a link to nothing
    regular,   // a regular file, after following links
    directory, // a folder, after following links
    other      // a pipe, a device, a socket, a link loop, or a path that cannot be looked at
};

/** What a path names once links are followed. Two statuses of one folder compare equal as long
    as no entry was added, removed or renamed in it. */
struct Status
{
    Kind kind = Kind::missing;
    bool isLink = false;        // the path itself is a link (a reparse point on Windows)
    juce::int64 size = 0;       // bytes
    juce::int64 modifiedNs = 0; // last change of the content, ns since 1970
    juce::int64 changedNs = 0;  // last change of the content or the attributes, ns since 1970
    juce::uint64 device = 0, fileId = 0;

    bool operator== (const Status& other) const;
    bool operator!= (const Status& other) const { return ! operator== (other); }
};

Status statusOf (const juce::File& file);

struct Entry
{
    juce::String name;
    Kind kind;
    bool isLink;
};

/** Every entry directly in a folder whose name passes the filter, in the order the file system
    gives them ("." and ".." left out), with its kind once links are followed. Only links and
    entries the listing does not type cost a look-up of their own. False when the folder cannot
    be listed. */
bool listFolder (const juce::File& folder, const std::function<bool (const juce::String& name)>& wanted, std::vector<Entry>& entries);

enum class ReadResult
{
    ok,
    missing,    // nothing there, or it cannot be opened
    notRegular, // there, but not a regular file
    tooLarge    // a regular file of more than the limit
};

/** Reads a regular file of at most maxBytes whole; anything else is not opened, or not read. */
ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);
} // namespace FileProbe
