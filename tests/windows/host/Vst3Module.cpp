/*
 * Loads a VST3 module the way a host does and keeps the factory it gives. load() turns a bundle
 * folder into the platform's module path, refuses a missing file or a header that is not a 64-bit
 * x86 module with a readable reason, loads the module through the system loader, calls its entry
 * function and asks it for the factory. unload() reverses those steps in the opposite order, and
 * it is called before each load and from the destructor, so one object can load modules one after
 * another. preloadDependencies reads a module's import list, either through a mapping that runs
 * none of the module's code or straight from the ELF file, and loads each library it names without
 * loading the module itself.
 */
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

namespace
{
bool isDirectory (const std::string& path)
{
    struct stat info
    {
    };
    return stat (path.c_str(), &info) == 0 && (info.st_mode & S_IFDIR) != 0;
}

bool isFile (const std::string& path)
{
    struct stat info
    {
    };
    return stat (path.c_str(), &info) == 0 && (info.st_mode & S_IFREG) != 0;
}

// Trailing separators are stripped first, so "x/Gain.vst3/" gives "Gain.vst3"; both slash kinds
// are accepted on every platform.
std::string baseName (std::string path)
{
    while (! path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

#ifdef _WIN32
// The first call measures the size including the terminator; the resize drops that terminator. A
// failed conversion gives n of 0 and an empty string.
std::wstring widen (const std::string& utf8)
{
    const int n = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out ((size_t) (n > 0 ? n : 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize (wcslen (out.c_str()));
    return out;
}

// FormatMessage ends its text with a line break, which is trimmed; a code with no system text
// still gives "error <code>".
std::string systemMessage (DWORD code)
{
    char text[512] = {};
    FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text, nullptr);
    std::string message (text);
    while (! message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string (code) + (message.empty() ? "" : ": " + message);
}
#endif

// Reads fail rather than run past the buffer, so a truncated or malformed header makes the caller
// stop or refuse; memcpy also avoids misaligned access.
template <typename T>
bool readAt (const std::vector<char>& bytes, size_t offset, T& value)
{
    if (offset + sizeof (T) > bytes.size())
        return false;
    std::memcpy (&value, bytes.data() + offset, sizeof (T));
    return true;
}
} // namespace

Vst3Module::~Vst3Module()
{
    unload();
}

// The category field is a fixed array that may lack a terminator, so strnlen bounds it. The first
// matching class in index order wins.
bool Vst3Module::findAudioEffectClass (Steinberg::PClassInfo& info) const
{
    if (factory == nullptr)
        return false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::string (info.category, strnlen (info.category, sizeof info.category)) == kVstAudioEffectClass)
            return true;
    return false;
}

// For example, "/p/Gain.vst3" gives "/p/Gain.vst3/Contents/x86_64-linux/Gain.so" on Linux; a path
// that is not a directory, including one that does not exist, is returned unchanged.
std::string Vst3Module::findModuleFile (const std::string& bundleOrFile)
{
    if (! isDirectory (bundleOrFile))
        return bundleOrFile;

    auto name = baseName (bundleOrFile);
    const auto dot = name.rfind (".vst3");
    if (dot != std::string::npos)
        name = name.substr (0, dot);
#ifdef _WIN32
    return bundleOrFile + "/Contents/x86_64-win/" + name + ".vst3";
#else
    return bundleOrFile + "/Contents/x86_64-linux/" + name + ".so";
#endif
}

int Vst3Module::preloadDependencies (const std::string& bundleOrFile)
{
    // The module is never entered here; each library counted is one that loaded.
    const auto path = findModuleFile (bundleOrFile);
    int loaded = 0;
#ifdef _WIN32
    // Mapped as an image without its imports and without running any of its code, then its
    // import table read in place.
    auto* image = LoadLibraryExW (widen (path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    // The loaded import libraries are never freed, so they stay loaded for the process; only the
    // mapped image is released.
    if (image == nullptr)
        return 0;
    const auto* base = reinterpret_cast<const unsigned char*> (image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress != 0)
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress); d->Name != 0; ++d)
            loaded += LoadLibraryA (reinterpret_cast<const char*> (base + d->Name)) != nullptr ? 1 : 0;
    FreeLibrary (image);
#else
    // The DT_NEEDED entries of the dynamic section, their names found through the load segments.
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    // An unopenable file gives an empty buffer; the read of zero bytes from a failed stream then
    // fails and returns 0.
    std::vector<char> bytes (in ? (size_t) std::max<std::streamoff> (0, in.tellg()) : (size_t) 0);
    in.seekg (0);
    if (! in.read (bytes.data(), (std::streamsize) bytes.size()))
        return 0;
    Elf64_Ehdr header {};
    if (! readAt (bytes, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return 0;

    // Program headers sit e_phentsize bytes apart from e_phoff; if any one lies outside the file,
    // the whole scan is dropped.
    std::vector<Elf64_Phdr> segments (header.e_phnum);
    for (size_t i = 0; i < segments.size(); ++i)
        if (! readAt (bytes, header.e_phoff + i * header.e_phentsize, segments[i]))
            return 0;

    // Maps a virtual address to a file offset through the load segment that contains it: with
    // p_vaddr 0x1000 and p_offset 0, address 0x1234 gives 0x234. The file size is returned for an
    // unmapped address, so the bounds check below rejects it.
    const auto fileOffset = [&] (Elf64_Addr address) -> size_t
    {
        for (const auto& p : segments)
            if (p.p_type == PT_LOAD && address >= p.p_vaddr && address < p.p_vaddr + p.p_filesz)
                return (size_t) (address - p.p_vaddr + p.p_offset);
        return bytes.size();
    };

    for (const auto& p : segments)
    {
        if (p.p_type != PT_DYNAMIC)
            continue;
        std::vector<Elf64_Xword> needed;
        Elf64_Addr strings = 0;
        Elf64_Dyn entry {};
        // Entries are read until DT_NULL or until an entry would run past the end of the file.
        for (size_t at = p.p_offset; readAt (bytes, at, entry) && entry.d_tag != DT_NULL; at += sizeof entry)
        {
            if (entry.d_tag == DT_NEEDED)
                needed.push_back (entry.d_un.d_val);
            else if (entry.d_tag == DT_STRTAB)
                strings = entry.d_un.d_ptr;
        }
        const auto table = fileOffset (strings);
        // A name must start inside the file and have a terminating zero before the end, so dlopen
        // gets a bounded string; the handles are kept open so the libraries stay loaded.
        for (auto offset : needed)
            if (table + offset < bytes.size() && memchr (bytes.data() + table + offset, 0, bytes.size() - table - offset) != nullptr)
                loaded += dlopen (bytes.data() + table + offset, RTLD_NOW | RTLD_LOCAL) != nullptr ? 1 : 0;
    }
#endif
    return loaded;
}

// Reads the file's headers before the loader sees it, to say plainly what is wrong with it. Only
// the first 64 KiB are read (the headers lie there), so the check costs a load next to nothing.
bool Vst3Module::checkBinaryFormat()
{
    // fileSize is the whole file's size, used in messages and as the bound for section data, while
    // only the first 64 KiB go into bytes.
    std::ifstream in (modulePath, std::ios::binary | std::ios::ate);
    const auto fileSize = in ? (size_t) std::max<std::streamoff> (0, in.tellg()) : (size_t) 0;
    std::vector<char> bytes (std::min<size_t> (fileSize, 64 * 1024));
    in.seekg (0);
    if (! in.read (bytes.data(), (std::streamsize) bytes.size()))
        bytes.clear();

#ifdef _WIN32
    std::uint16_t mz = 0, machine = 0, sections = 0, optionalSize = 0;
    std::uint32_t peOffset = 0, signature = 0;
    // The PE header's offset is read at 0x3c; every read is checked, so a short file fails here
    // rather than reading garbage.
    if (! readAt (bytes, 0, mz) || mz != 0x5a4d || ! readAt (bytes, 0x3c, peOffset) || ! readAt (bytes, peOffset, signature) || signature != 0x00004550)
    {
        error = modulePath + " is not a Windows DLL (" + std::to_string (fileSize) + " bytes, no PE header)";
        return false;
    }
    readAt (bytes, peOffset + 4, machine);
    if (machine != 0x8664)
    {
        error = modulePath + " is built for another architecture (" + (machine == 0x14c ? std::string ("32-bit x86") : "machine " + std::to_string (machine)) + "), not x64";
        return false;
    }
    // Every section's data must lie inside the file.
    readAt (bytes, peOffset + 6, sections);
    readAt (bytes, peOffset + 20, optionalSize);
    // The section table follows the signature, the file header and the optional header; each entry
    // is 40 bytes, with its raw size at +16 and its raw offset at +20.
    const size_t table = peOffset + 24 + optionalSize;
    for (std::uint16_t i = 0; i < sections; ++i)
    {
        std::uint32_t rawSize = 0, rawOffset = 0;
        if (! readAt (bytes, table + i * 40u + 16, rawSize) || ! readAt (bytes, table + i * 40u + 20, rawOffset) || (std::uint64_t) rawOffset + rawSize > fileSize)
        {
            error = modulePath + " is truncated (" + std::to_string (fileSize) + " bytes; its sections need more)";
            return false;
        }
    }
#else
    // At least 20 bytes are required so that the machine field at offset 18 is there to read.
    if (bytes.size() < 20 || std::memcmp (bytes.data(), "\x7f"
                                                        "ELF",
                                          4) != 0)
    {
        error = modulePath + " is not an ELF shared object (" + std::to_string (fileSize) + " bytes)";
        return false;
    }
    std::uint16_t machine = 0;
    readAt (bytes, 18, machine);
    if (bytes[4] != 2 || machine != 62)
    {
        error = modulePath + " is built for another architecture, not x86-64";
        return false;
    }
#endif
    return true;
}

bool Vst3Module::load (const std::string& bundleOrFile)
{
    // Any earlier module is released first, and the previous error is cleared, so a failed load
    // leaves nothing loaded.
    unload();
    error.clear();
    modulePath = findModuleFile (bundleOrFile);

    if (! isFile (modulePath))
    {
        error = "no plug-in module at " + modulePath;
        return false;
    }
    if (! checkBinaryFormat())
        return false;

    using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();

#ifdef _WIN32
    // Error dialogs are suppressed during the load; the error code is captured before the mode is
    // restored so it reflects the load.
    const auto previousMode = SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    auto* module = LoadLibraryW (widen (modulePath).c_str());
    const auto loadError = GetLastError();
    SetErrorMode (previousMode);
    if (module == nullptr)
    {
        error = "cannot load " + modulePath + " (" + systemMessage (loadError) + ")";
        return false;
    }
    // handle is set before the export checks, so a failure below is still freed by the next
    // unload.
    handle = module;
    auto symbol = [module] (const char* name)
    { return (void*) GetProcAddress (module, name); };
    using Init = bool (PLUGIN_API*)();
    auto* init = (Init) symbol ("InitDll");
#else
    handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        error = "cannot load " + modulePath + " (" + (reason != nullptr ? reason : "unknown reason") + ")";
        return false;
    }
    auto* module = handle;
    auto symbol = [module] (const char* name)
    { return dlsym (module, name); };
    using Entry = bool (PLUGIN_API*) (void*);
    auto* entry = (Entry) symbol ("ModuleEntry");
    auto init = [entry, module]()
    { return entry (module); };
#endif

    auto* getFactory = (GetFactory) symbol ("GetPluginFactory");
    if (getFactory == nullptr)
    {
        error = modulePath + " exports no GetPluginFactory";
        return false;
    }

#ifdef _WIN32
    // On Windows InitDll is optional and only a false result fails; on Linux a missing ModuleEntry
    // is an error.
    if (init != nullptr && ! init())
#else
    if (entry == nullptr)
    {
        error = modulePath + " exports no ModuleEntry";
        return false;
    }
    if (! init())
#endif
    {
        error = "the module's entry function failed for " + modulePath;
        return false;
    }
    // entered is set only after the entry function succeeds, so unload calls the exit function
    // only when it is owed.
    entered = true;

    // The factory is counted as held by this object and released in unload.
    factory = getFactory();
    if (factory == nullptr)
    {
        error = "GetPluginFactory of " + modulePath + " gave no factory";
        return false;
    }
    return true;
}

void Vst3Module::unload()
{
    // The factory is released before the exit function runs and the code is freed, since its
    // methods live in the module.
    if (factory != nullptr)
        factory->release();
    factory = nullptr;

    if (handle == nullptr)
        return;

#ifdef _WIN32
    auto* module = (HMODULE) handle;
    // The exit function is optional; the library is freed whether or not it exists.
    if (entered)
        if (auto* exitDll = (bool (PLUGIN_API*)()) (void*) GetProcAddress (module, "ExitDll"))
            exitDll();
    FreeLibrary (module);
#else
    if (entered)
        if (auto* exitModule = (bool (PLUGIN_API*)()) dlsym (handle, "ModuleExit"))
            exitModule();
    dlclose (handle);
#endif
    handle = nullptr;
    entered = false;
}
