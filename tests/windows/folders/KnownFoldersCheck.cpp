// Under Wine: the known-folders layer gives the shell's per-user and machine-wide application
// data folders, as a Windows user finds them (%APPDATA% and %ProgramData%).

#include <processor/KnownFolders.h>

#include <cstdio>
#include <cstdlib>

namespace
{
int passed = 0, failed = 0;

void expectFolder (const char* what, const juce::File& folder, const wchar_t* variable)
{
    const juce::File expected (juce::String (_wgetenv (variable)));
    const bool ok = folder.isDirectory() && folder == expected;
    ++(ok ? passed : failed);
    std::printf ("%s %s: %s (%%%ls%% is %s)\n", ok ? "PASS" : "FAIL", what, folder.getFullPathName().toRawUTF8(), variable,
                 expected.getFullPathName().toRawUTF8());
}
} // namespace

int main()
{
    expectFolder ("per-user application data", KnownFolders::getUserApplicationData(), L"APPDATA");
    expectFolder ("machine-wide application data", KnownFolders::getCommonApplicationData(), L"ProgramData");
    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
