/*
 * Platform code behind FileProbe: the status of a path with links followed, a typed folder
 * listing, and a bounded read of a regular file. On Windows it uses attribute queries and handles
 * opened for attributes only; elsewhere it uses lstat and stat, opendir and readdir, and open with
 * fstat. readRegularFile first asks statusOf for the kind, then checks the kind again on what it
 * actually opened before reading. Both platforms fill the same Status fields, so statuses compare
 * the same way.
 */
#include "FileProbe.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileProbe
{
bool Status::operator== (const Status& other) const
{
    // Every field takes part, so a change of kind, link state, size, either time, volume or file
    // id makes two statuses differ.
    return kind == other.kind && isLink == other.isLink && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs && device == other.device && fileId == other.fileId;
}

#if JUCE_WINDOWS
namespace
{
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isNotFound (DWORD error)
{
    // Only these two codes mean nothing is there; any other failure is reported as Kind::other by
    // the callers.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

juce::int64 unixNs (juce::int64 fileTime)
{
    // 100 ns steps since 1601.
    return (fileTime - 116444736000000000LL) * 100;
}

juce::int64 unixNs (const FILETIME& t)
{
    // The two 32-bit halves of a FILETIME are joined, high half first, into one count before
    // conversion.
    return unixNs ((juce::int64) (((juce::uint64) t.dwHighDateTime << 32) | t.dwLowDateTime));
}

struct ScopedHandle
{
    explicit ScopedHandle (HANDLE h)
        : handle (h)
    {
    }
    // Closes the handle on every return path of the caller; an invalid handle is left alone.
    ~ScopedHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
    }
    HANDLE handle;
};

/** Kind of an open handle: only a file on a disk is regular or a folder. */
Kind kindOf (HANDLE h, BY_HANDLE_FILE_INFORMATION& info)
{
    // A pipe or character device is not FILE_TYPE_DISK, so it becomes other before any file
    // information is asked for. A failing information query also counts as other.
    if (GetFileType (h) != FILE_TYPE_DISK || ! GetFileInformationByHandle (h, &info))
        return Kind::other;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return Kind::other;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::directory : Kind::regular;
}
} // namespace

Status statusOf (const juce::File& file)
{
    Status status;
    const auto path = file.getFullPathName();
    // An empty path gives a default Status, whose kind is missing.
    if (path.isEmpty())
        return status;

    // These attributes describe the path itself, not a link's target, so the reparse-point bit
    // tells whether the path is a link.
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        status.kind = isNotFound (GetLastError()) ? Kind::missing : Kind::other;
        return status;
    }
    status.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

    // Opened for its attributes only, through any link; a folder needs backup semantics.
    ScopedHandle h (CreateFileW (path.toWideCharPointer(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Only not-found errors count as missing, so a link to nothing reads as missing and other open
    // failures as other.
    if (h.handle == INVALID_HANDLE_VALUE)
    {
        status.kind = isNotFound (GetLastError()) ? Kind::missing : Kind::other;
        return status;
    }

    BY_HANDLE_FILE_INFORMATION info {};
    status.kind = kindOf (h.handle, info);
    if (status.kind == Kind::other)
        return status;

    // Size and file index each come in two 32-bit halves, joined high first.
    status.size = (juce::int64) (((juce::uint64) info.nFileSizeHigh << 32) | info.nFileSizeLow);
    status.modifiedNs = unixNs (info.ftLastWriteTime);
    // Starts equal to the write time and is replaced below by the change time when the basic
    // information can be read.
    status.changedNs = status.modifiedNs;
    status.device = info.dwVolumeSerialNumber;
    status.fileId = ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow;

    FILE_BASIC_INFO basic {};
    if (GetFileInformationByHandleEx (h.handle, FileBasicInfo, &basic, sizeof (basic)))
        status.changedNs = unixNs ((juce::int64) basic.ChangeTime.QuadPart);

    return status;
}

bool listFolder (const juce::File& folder, const std::function<bool (const juce::String&)>& wanted, std::vector<Entry>& entries)
{
    WIN32_FIND_DATAW data {};
    const auto pattern = folder.getFullPathName() + "\\*";
    HANDLE find = FindFirstFileW (pattern.toWideCharPointer(), &data);
    // Any other failure, such as a folder that is not there, returns false.
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty folder

    do
    {
        const juce::String name (data.cFileName);
        if (name == "." || name == ".." || ! wanted (name))
            continue;

        const auto attributes = data.dwFileAttributes;
        // Only reparse points are looked up with statusOf, to learn what they lead to. Other
        // entries are typed from the listing's attributes, with the device attribute counting as
        // other.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            entries.push_back ({ name, statusOf (folder.getChildFile (name)).kind, true });
        else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            entries.push_back ({ name, Kind::directory, false });
        else
            entries.push_back ({ name, (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Kind::other : Kind::regular, false });
    } while (FindNextFileW (find, &data));

    FindClose (find);
    return true;
}

ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    // bytes is emptied first. On any result but ok it holds whatever was read before stopping,
    // which may be nothing.
    bytes.reset();
    const auto status = statusOf (file);
    if (status.kind != Kind::regular)
        return status.kind == Kind::missing ? ReadResult::missing : ReadResult::notRegular;

    ScopedHandle h (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.handle == INVALID_HANDLE_VALUE)
        return ReadResult::missing;

    // Checked again on the handle: the path may name something else by now.
    BY_HANDLE_FILE_INFORMATION info {};
    if (kindOf (h.handle, info) != Kind::regular)
        return ReadResult::notRegular;

    char buffer[16384];
    for (;;)
    {
        DWORD got = 0;
        // Never asks for more than one byte past maxBytes. With maxBytes 10 the first read asks
        // for 11; an eleventh byte makes the size 11 and gives tooLarge, while a file of exactly
        // 10 bytes ends on a read of 0 and gives ok.
        const auto wanted = (DWORD) juce::jmin ((size_t) sizeof (buffer), maxBytes + 1 - bytes.getSize());
        if (! ReadFile (h.handle, buffer, wanted, &got, nullptr))
            return ReadResult::missing;
        // A read of zero bytes is the end of the file.
        if (got == 0)
            return ReadResult::ok;

        bytes.append (buffer, got);
        if (bytes.getSize() > maxBytes)
            return ReadResult::tooLarge;
    }
}

#else
namespace
{
// Seconds and nanoseconds are joined into one count of nanoseconds.
juce::int64 nsOf (const struct timespec& t) { return (juce::int64) t.tv_sec * 1000000000LL + t.tv_nsec; }

#if JUCE_MAC || JUCE_IOS || JUCE_BSD
// These systems name the stat time fields st_mtimespec and st_ctimespec; the others use st_mtim
// and st_ctim.
#define QELO_MTIME(s) nsOf ((s).st_mtimespec)
#define QELO_CTIME(s) nsOf ((s).st_ctimespec)
#else
#define QELO_MTIME(s) nsOf ((s).st_mtim)
#define QELO_CTIME(s) nsOf ((s).st_ctim)
#endif

Kind kindOf (mode_t mode)
{
    if (S_ISREG (mode))
        return Kind::regular;
    // Pipes, devices, sockets and anything else that is not regular or a folder are other.
    return S_ISDIR (mode) ? Kind::directory : Kind::other;
}

Status statusOfPath (const char* path)
{
    Status status;
    struct stat info;

    // lstat looks at the path itself, so a link is seen as a link before stat follows it.
    if (lstat (path, &info) != 0)
    {
        // ENOENT or ENOTDIR means nothing is there; any other error gives other.
        status.kind = (errno == ENOENT || errno == ENOTDIR) ? Kind::missing : Kind::other;
        return status;
    }

    if (S_ISLNK (info.st_mode))
    {
        status.isLink = true;
        // A link to nothing is missing; one that loops (ELOOP) is something else.
        if (stat (path, &info) != 0)
        {
            status.kind = (errno == ENOENT || errno == ENOTDIR) ? Kind::missing : Kind::other;
            return status;
        }
    }

    // For a link, info now describes its target, so kind, size, times and ids are those of what it
    // leads to, while isLink still records the link.
    status.kind = kindOf (info.st_mode);
    status.size = (juce::int64) info.st_size;
    status.modifiedNs = QELO_MTIME (info);
    status.changedNs = QELO_CTIME (info);
    status.device = (juce::uint64) info.st_dev;
    status.fileId = (juce::uint64) info.st_ino;
    return status;
}
} // namespace

Status statusOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    return path.isEmpty() ? Status() : statusOfPath (path.toRawUTF8());
}

bool listFolder (const juce::File& folder, const std::function<bool (const juce::String&)>& wanted, std::vector<Entry>& entries)
{
    const auto folderPath = folder.getFullPathName();
    DIR* dir = opendir (folderPath.toRawUTF8());
    // A folder that cannot be opened returns false, whatever the reason.
    if (dir == nullptr)
        return false;

    // Joins folder and name with exactly one slash for the look-ups below.
    const auto prefix = folderPath.endsWithChar ('/') ? folderPath : folderPath + "/";

    while (auto* entry = readdir (dir))
    {
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
        if (name == "." || name == ".." || ! wanted (name))
            continue;

#if defined(DT_UNKNOWN)
        // The type from readdir saves a stat for regular files, folders and other known types.
        // Links and untyped entries fall through to a full look-up. Where DT_UNKNOWN is not
        // defined, every entry is looked up.
        switch (entry->d_type)
        {
            case DT_REG:
                entries.push_back ({ name, Kind::regular, false });
                continue;
            case DT_DIR:
                entries.push_back ({ name, Kind::directory, false });
                continue;
            case DT_LNK:
            case DT_UNKNOWN:
                break;
            default:
                entries.push_back ({ name, Kind::other, false });
                continue;
        }
#endif
        const auto status = statusOfPath ((prefix + name).toRawUTF8());
        entries.push_back ({ name, status.kind, status.isLink });
    }

    closedir (dir);
    return true;
}

ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto path = file.getFullPathName();
    const auto status = statusOf (file);
    if (status.kind != Kind::regular)
        return status.kind == Kind::missing ? ReadResult::missing : ReadResult::notRegular;

    // Opening a pipe blocks until a writer comes, unless it is opened non-blocking; the type is
    // then checked again on what was opened, since the path may name something else by now.
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A failed open is reported as missing, whatever the error.
    if (fd < 0)
        return ReadResult::missing;

    struct stat info;
    // The descriptor is closed on this return and after the read loop, the two exits that follow a
    // successful open.
    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        close (fd);
        return ReadResult::notRegular;
    }

    auto result = ReadResult::ok;
    char buffer[16384];
    for (;;)
    {
        // Uses the same one-byte-past-the-limit request as on Windows, so a file over maxBytes
        // stops after at most maxBytes + 1 bytes.
        const auto wanted = juce::jmin (sizeof (buffer), maxBytes + 1 - bytes.getSize());
        const auto got = read (fd, buffer, wanted);
        // A read cut short by a signal is retried; any other error ends the read as missing.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            result = ReadResult::missing;
            break;
        }
        if (got == 0)
            break;

        bytes.append (buffer, (size_t) got);
        if (bytes.getSize() > maxBytes)
        {
            result = ReadResult::tooLarge;
            break;
        }
    }

    close (fd);
    return result;
}
#endif
} // namespace FileProbe
