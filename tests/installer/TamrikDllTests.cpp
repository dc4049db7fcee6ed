// The cross-built Tamrik.dll as Windows sees it, read from its PE headers with MinGW's objdump.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Facts read by readPe from objdump -p output; an empty string or container means the matching
// lines never appeared.
struct PeFacts
{
    std::string format;
    std::string magic;
    // Trimmed flag lines that follow the Characteristics header and start with a tab.
    std::set<std::string> characteristics;
    // Holds only the first Name line found after the export tables begin, which is the name the
    // image gives itself.
    std::string exportName;
    // Export names in the order objdump lists them in the ordinal/name pointer table, which the
    // export test compares exactly.
    std::vector<std::string> exports;
    // An entry exists as soon as its DLL Name line is read, even if no function lines follow.
    std::map<std::string, std::set<std::string>> imports; // lower-case DLL name -> functions
};

// Strips leading blanks and tabs, and trailing blanks, tabs and line ends. An all-blank line gives
// an empty string. When begin is found, end is found too, because the same non-blank character
// stops both searches.
std::string trim (const std::string& s)
{
    const auto begin = s.find_first_not_of (" \t");
    const auto end = s.find_last_not_of (" \t\r\n");
    return begin == std::string::npos ? std::string() : s.substr (begin, end - begin + 1);
}

// Splits on whitespace and returns the last word, or an empty string for a blank line.
std::string lastWord (const std::string& s)
{
    std::istringstream in (s);
    std::string word, last;
    while (in >> word)
        last = word;
    return last;
}

std::string lowerCase (std::string s)
{
    // Casts to unsigned char first, because std::tolower on a negative char value is undefined.
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c)
                    { return (char) std::tolower (c); });
    return s;
}

// Returns the command's whole standard output. If popen fails, the result is empty, so readPe
// finds nothing and the tests fail on their expectations.
std::string run (const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            output.append (buffer, n);
        pclose (pipe);
    }
    return output;
}

PeFacts readPe (const std::string& file)
{
    PeFacts facts;
    // TAMRIK_OBJDUMP comes from the build definitions; the path is wrapped in single quotes so
    // that blanks in it survive the shell.
    std::istringstream in (run (std::string (TAMRIK_OBJDUMP) + " -p '" + file + "'"));
    // Records which multi-line block the current lines belong to; a blank line ends any block.
    enum
    {
        none,
        characteristics,
        importDll,
        exportNames
    } section = none;
    std::string dll;
    // Unlike section, this stays set across blank lines, so the Name line is still found further
    // into the export tables.
    bool inExportTables = false;

    for (std::string line; std::getline (in, line);)
    {
        const std::string text = trim (line);

        if (text.empty())
        {
            section = none;
            continue;
        }

        // Branch order matters: header lines are tested before the block bodies, so a new header
        // ends the previous block. For example, a second DLL Name line inside an import block
        // starts a new DLL instead of being added as a function.
        if (text.find ("file format ") != std::string::npos)
            facts.format = lastWord (text);
        else if (text.rfind ("Characteristics ", 0) == 0)
            section = characteristics;
        else if (section == characteristics && line[0] == '\t')
            facts.characteristics.insert (text);
        else if (text.rfind ("Magic", 0) == 0)
            facts.magic = lastWord (text);
        else if (text.rfind ("DLL Name:", 0) == 0)
        {
            // Lowercased so that names objdump prints in any case compare equal to the lower-case
            // allowed set.
            dll = lowerCase (lastWord (text));
            facts.imports[dll];
            section = importDll;
        }
        else if (section == importDll && text.rfind ("vma:", 0) != 0)
            facts.imports[dll].insert (lastWord (text));
        else if (text.rfind ("The Export Tables", 0) == 0)
            inExportTables = true;
        else if (inExportTables && text.rfind ("Name ", 0) == 0 && facts.exportName.empty())
            facts.exportName = lastWord (text);
        else if (text == "[Ordinal/Name Pointer] Table")
            section = exportNames;
        else if (section == exportNames && text[0] == '[')
            facts.exports.push_back (lastWord (text));
    }

    return facts;
}
} // namespace

// pei-i386 and (PE32) mark a 32-bit image, and the export table must name the DLL Tamrik.dll.
TEST (TamrikDll, IsA32BitWindowsDllNamedTamrik)
{
    const auto pe = readPe (TAMRIK_DLL);
    EXPECT_EQ (pe.format, "pei-i386");
    EXPECT_EQ (pe.magic, "(PE32)");
    EXPECT_EQ (pe.characteristics.count ("DLL"), 1u);
    EXPECT_EQ (pe.characteristics.count ("32 bit words"), 1u);
    EXPECT_EQ (pe.exportName, "Tamrik.dll");
}

TEST (TamrikDll, ExportsExactlyTheTwoPluginFunctionsUndecorated)
{
    const auto pe = readPe (TAMRIK_DLL);
    // The whole list is compared in order, so an extra, missing or decorated name fails this test.
    EXPECT_EQ (pe.exports, (std::vector<std::string> { "getDawProcesses", "nsis_custom_ui" }));
}

TEST (TamrikDll, ImportsOnlySystemDlls)
{
    const auto pe = readPe (TAMRIK_DLL);
    const std::set<std::string> allowed { "kernel32.dll", "user32.dll", "msvcrt.dll" };

    // Any imported DLL outside the three allowed names fails here, by name.
    for (const auto& [dll, functions] : pe.imports)
        EXPECT_EQ (allowed.count (dll), 1u) << dll << " is not a system DLL";

    // The real Windows services, from the system's own DLLs.
    const std::map<std::string, std::vector<std::string>> expected {
        { "kernel32.dll", { "CreateToolhelp32Snapshot", "Process32FirstW", "Process32NextW", "CloseHandle", "GlobalAlloc", "GlobalFree", "lstrcpynW" } },
        { "user32.dll", { "wsprintfW", "MessageBoxW" } },
        { "msvcrt.dll", { "wcsstr", "towlower" } },
    };

    for (const auto& [dll, functions] : expected)
    {
        // ASSERT ends the test when the DLL is missing, since at() below would throw on a missing
        // key.
        ASSERT_EQ (pe.imports.count (dll), 1u) << dll;
        for (const auto& f : functions)
            EXPECT_EQ (pe.imports.at (dll).count (f), 1u) << dll << " " << f;
    }
}
