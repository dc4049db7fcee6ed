#pragma once

// A named pipe for tests of readers that must not open one (POSIX only).

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelo::test
{
/** Makes a named pipe at a path and watches, on a thread of its own, whether anything opens it
    for reading. A reader that does blocks until a writer comes: the watch then opens the other
    end and closes it at once, so that the reader reads an empty file instead of hanging the
    test, and notes that it happened. */
class WatchedFifo
{
public:
    explicit WatchedFifo (const juce::File& path)
        : file (path)
        , made (mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0)
        , watcher ([this]
                   { watch(); })
    {
    }

    ~WatchedFifo()
    {
        stop = true;
        watcher.join();
    }

    /** The pipe was made. */
    bool exists() const { return made; }

    /** Something opened the pipe for reading since it was made. */
    bool wasOpenedForReading() const { return opened; }

private:
    void watch()
    {
        while (made && ! stop)
        {
            // Opening the writing end without blocking only works while a reader has it open.
            const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                opened = true;
                close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    const juce::File file;
    const bool made;
    std::atomic<bool> stop { false }, opened { false };
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (WatchedFifo)
};

/** What a path is, without following a link: "missing", "file", "folder", "fifo", "link to "
    followed by the link's text, or "other". */
inline juce::String describePath (const juce::File& path)
{
    struct stat info;
    const auto name = path.getFullPathName().toRawUTF8();
    if (lstat (name, &info) != 0)
        return "missing";
    if (S_ISLNK (info.st_mode))
    {
        char target[4096] = {};
        const auto length = readlink (name, target, sizeof (target) - 1);
        return "link to " + juce::String::fromUTF8 (target, (int) juce::jmax ((ssize_t) 0, length));
    }
    if (S_ISREG (info.st_mode))
        return "file";
    if (S_ISDIR (info.st_mode))
        return "folder";
    return S_ISFIFO (info.st_mode) ? "fifo" : "other";
}
} // namespace qelo::test
