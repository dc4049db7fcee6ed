#pragma once

// The Windows calls of the host detector: the real ones in the DLL, our own stand-ins
// in native builds. Nothing else differs between the two builds.

#ifdef _WIN32
 #ifndef UNICODE
  #define UNICODE
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
 #include <tlhelp32.h>
 #include <wchar.h>
 #include <wctype.h>
#else
 #include "standin/WindowsStandIn.h"
#endif
