#pragma once

// The few Windows types and calls the host detector uses, for native builds on this
// machine. The process snapshot serves a list that the caller controls (or, by default,
// this machine's running processes), message boxes are recorded instead of shown and
// global memory is counted, so that tests can look at everything the detector does.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <wctype.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef wchar_t WCHAR;
typedef void* HANDLE;
typedef void* HWND;
typedef void* HINSTANCE;
typedef void* HGLOBAL;
typedef void* LPVOID;

#define WINAPI
#define __cdecl

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE) (intptr_t) -1)
#define TH32CS_SNAPPROCESS 0x00000002u
#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define MB_OK 0x00000000u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1

typedef struct tagPROCESSENTRY32W
{
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
} PROCESSENTRY32W;

HANDLE CreateToolhelp32Snapshot (DWORD flags, DWORD processId);
BOOL Process32FirstW (HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW (HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL CloseHandle (HANDLE handle);

HGLOBAL GlobalAlloc (UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree (HGLOBAL memory);

WCHAR* lstrcpynW (WCHAR* destination, const WCHAR* source, int maxLength);
int wsprintfW (WCHAR* destination, const WCHAR* format, ...);
int MessageBoxW (HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

//==============================================================================
// Control and inspection, for tests and tools.

/** The snapshot serves these names, in this order (copied). */
void standInServeProcesses (const WCHAR* const* names, int count);

/** The snapshot serves this machine's running processes (the default). */
void standInServeMachineProcesses (void);

/** While set, taking a snapshot fails with INVALID_HANDLE_VALUE. */
void standInSetSnapshotFails (BOOL fails);

/** While set, GlobalAlloc fails and returns null. */
void standInSetAllocationFails (BOOL fails);

/** Blocks from GlobalAlloc not yet given back with GlobalFree. */
int standInLiveAllocations (void);

/** Snapshots taken and not yet closed. */
int standInOpenSnapshots (void);

typedef struct StandInMessageBox
{
    HWND owner;
    const WCHAR* text;
    const WCHAR* caption;
    UINT type;
} StandInMessageBox;

/** Message boxes shown since the last reset; the pointers stay valid until then. */
int standInMessageBoxCount (void);
const StandInMessageBox* standInMessageBoxAt (int index);

/** Forgets message boxes and failure switches and serves the machine's processes again. */
void standInReset (void);

#ifdef __cplusplus
}
#endif
