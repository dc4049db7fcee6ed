#pragma once

// Tamrik: the installer plug-in that lists running audio hosts.
//
// The installer calls each export with its window, the size of its strings (in UTF-16
// code units, terminator included), its variable buffer, its string stack and a block
// of extra parameters. The caller removes the arguments (cdecl).

#include "TamrikPlatform.h"

#ifdef __cplusplus
extern "C" {
#endif

/** One string on the installer's stack; allocated with GlobalAlloc (GPTR) at
    sizeof (NsisStackNode) + string size * sizeof (WCHAR) bytes, released with GlobalFree.
*/
typedef struct NsisStackNode
{
    struct NsisStackNode* next;
    WCHAR text[1];
} NsisStackNode;

/** Pushes the executable names of the running audio hosts, then their count on top. */
void __cdecl getDawProcesses (HWND parent, int stringSize, WCHAR* variables,
                              NsisStackNode** stackTop, void* extra);

/** Pops one string (if any) and shows the pop result and the string in message boxes. */
void __cdecl nsis_custom_ui (HWND parent, int stringSize, WCHAR* variables,
                             NsisStackNode** stackTop, void* extra);

/** Characters (terminator included) nsis_custom_ui keeps of the string it pops. */
#define TAMRIK_CUSTOM_UI_BUFFER_SIZE 256

#ifdef __cplusplus
}
#endif
