#include "Tamrik.h"

#if defined (_WIN32) && ! defined (_WIN64)
_Static_assert (sizeof (NsisStackNode) == 8, "a stack node is the next pointer and the text");
_Static_assert (sizeof (PROCESSENTRY32W) == 556, "the process entry the snapshot expects");
#endif

// Written at the start of every export; the installer calls one export at a time.
static int stringSize;
static NsisStackNode** stackTop;
static WCHAR* variables;

static void storeModuleState (int newStringSize, WCHAR* newVariables, NsisStackNode** newStackTop)
{
    stringSize = newStringSize;
    variables = newVariables;
    stackTop = newStackTop;
}

//==============================================================================
/** Pops the top string into buffer (at most bufferSize - 1 characters and a terminator;
    nothing is copied when buffer is null). Returns 0, or 1 when there is no string.
*/
static int popString (WCHAR* buffer, int bufferSize)
{
    if (stackTop == NULL || *stackTop == NULL)
        return 1;

    NsisStackNode* top = *stackTop;

    if (buffer != NULL)
        lstrcpynW (buffer, top->text, bufferSize);

    *stackTop = top->next;
    GlobalFree (top);
    return 0;
}

/** Pushes text, cut to stringSize - 1 characters. */
static void pushString (const WCHAR* text)
{
    if (stackTop == NULL || stringSize < 1)
        return;

    NsisStackNode* node = (NsisStackNode*) GlobalAlloc (GPTR, sizeof (NsisStackNode)
                                                                 + (SIZE_T) stringSize * sizeof (WCHAR));
    if (node == NULL)
        return;

    lstrcpynW (node->text, text, stringSize);
    node->next = *stackTop;
    *stackTop = node;
}

static void pushInt (int value)
{
    WCHAR text[30];
    wsprintfW (text, L"%d", value);
    pushString (text);
}

//==============================================================================
// Lower-case fragments of the executable names of audio hosts, tested in this order.
// The blank after "live" and the dot after "ilbridge" belong to the fragments.
static const WCHAR* const hostFragments[] =
{
    L"live ",
    L"audition",
    L"adobe premiere",
    L"protools",
    L"sonar",
    L"cakewalk",
    L"garageband",
    L"logic",
    L"mainstage",
    L"waveform",
    L"tracktion",
    L"reaper",
    L"cubase",
    L"vstbridgeapp",
    L"nuendo",
    L"wavelab",
    L"maschine",
    L"fl64",
    L"ilbridge.",
    L"studio one",
    L"digital performer",
    L"vst_scanner",
    L"merging technologies",
    L"sequoia",
    L"reason",
    L"renoise",
    L"resolve",
    L"bitwig studio",
    L"sadie",
    L"pluginval",
    L"audiopluginhost",
    L"vienna ensemble pro",
    NULL
};

static BOOL isHostName (const WCHAR* exeFile)
{
    WCHAR lowerCase[MAX_PATH + 1];
    int i = 0;

    for (; i < MAX_PATH && exeFile[i] != 0; ++i)
        lowerCase[i] = (WCHAR) towlower (exeFile[i]);

    lowerCase[i] = 0;

    for (const WCHAR* const* fragment = hostFragments; *fragment != NULL; ++fragment)
        if (wcsstr (lowerCase, *fragment) != NULL)
            return TRUE;

    return FALSE;
}

//==============================================================================
void __cdecl getDawProcesses (HWND parent, int newStringSize, WCHAR* newVariables,
                              NsisStackNode** newStackTop, void* extra)
{
    (void) parent;
    (void) extra;
    storeModuleState (newStringSize, newVariables, newStackTop);

    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

    if (snapshot != INVALID_HANDLE_VALUE)
    {
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof (entry);

        if (Process32FirstW (snapshot, &entry))
        {
            do
            {
                if (isHostName (entry.szExeFile))
                {
                    // The name as the system reported it, never read past its 260 characters.
                    WCHAR exeFile[MAX_PATH + 1];
                    lstrcpynW (exeFile, entry.szExeFile, MAX_PATH + 1);
                    pushString (exeFile);
                    ++count;
                }
            }
            while (Process32NextW (snapshot, &entry));
        }

        CloseHandle (snapshot);
    }

    pushInt (count);
}

void __cdecl nsis_custom_ui (HWND parent, int newStringSize, WCHAR* newVariables,
                             NsisStackNode** newStackTop, void* extra)
{
    (void) extra;
    storeModuleState (newStringSize, newVariables, newStackTop);

    WCHAR popped[TAMRIK_CUSTOM_UI_BUFFER_SIZE];
    WCHAR result[TAMRIK_CUSTOM_UI_BUFFER_SIZE];

    lstrcpynW (popped, L"Nothing", TAMRIK_CUSTOM_UI_BUFFER_SIZE);

    // Stack strings may be longer than the buffer: keep what fits, the rest is dropped.
    const int r = popString (popped, TAMRIK_CUSTOM_UI_BUFFER_SIZE);
    wsprintfW (result, L"%i", r);

    MessageBoxW (parent, result, L"Custom UI Plugin", MB_ICONINFORMATION);
    MessageBoxW (parent, popped, L"Custom UI Plugin", MB_ICONINFORMATION);
}

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) instance;
    (void) reason;
    (void) reserved;
    return TRUE;
}
