// A Windows program that plays an audio host for the installer tests under Wine: copied to a
// host's executable name, it runs until told to stop. It also lists the running processes in
// the order the system enumerates them, which is the order the detector sees.
//
//   DummyHost wait <ready file> <stop file>   writes the ready file, runs until the stop file
//                                              appears (or a minute has passed)
//   DummyHost list <output file>              writes one executable name per line

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>

static int waitForStop (const char* readyFile, const char* stopFile)
{
    FILE* ready = fopen (readyFile, "w");
    if (ready == NULL)
        return 2;

    fputs ("running\n", ready);
    fclose (ready);

    for (int i = 0; i < 60 * 20; ++i)
    {
        if (GetFileAttributesA (stopFile) != INVALID_FILE_ATTRIBUTES)
            return 0;

        Sleep (50);
    }

    return 3;
}

static int listProcesses (const char* outputFile)
{
    HANDLE snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 2;

    FILE* out = fopen (outputFile, "w");
    if (out == NULL)
    {
        CloseHandle (snapshot);
        return 2;
    }

    PROCESSENTRY32W entry;
    entry.dwSize = sizeof (entry);

    if (Process32FirstW (snapshot, &entry))
    {
        do
        {
            char name[MAX_PATH * 3];
            WideCharToMultiByte (CP_UTF8, 0, entry.szExeFile, -1, name, (int) sizeof (name), NULL, NULL);
            fprintf (out, "%s\n", name);
        }
        while (Process32NextW (snapshot, &entry));
    }

    fclose (out);
    CloseHandle (snapshot);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc == 4 && strcmp (argv[1], "wait") == 0)
        return waitForStop (argv[2], argv[3]);

    if (argc == 3 && strcmp (argv[1], "list") == 0)
        return listProcesses (argv[2]);

    fputs ("usage: DummyHost wait <ready file> <stop file> | list <output file>\n", stderr);
    return 1;
}
