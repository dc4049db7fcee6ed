#!/usr/bin/env bash
# Checks which shared libraries a plug-in module needs at load time:
#   bundle_libraries.sh linux <module.so>      only the C and C++ runtimes, libm, libdl,
#                                              libpthread, librt, zlib and freetype (with brotli)
#   bundle_libraries.sh windows <module.vst3>  only DLLs that every Windows installs
set -euo pipefail
kind="$1"
module="$2"

case "$kind" in
linux)
    needed="$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    allowed='^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|librt\.so\.1|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2|libz\.so\.1|libfreetype\.so\.6|libbrotli(common|dec)\.so\.1)$'
    ;;
windows)
    objdump="${QELO_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}"
    needed="$("$objdump" -p "$module" | sed -n 's/^\s*DLL Name: //p')"
    # Windows system DLLs (msvcrt is the system C runtime); compared without letter case.
    allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|wininet|ws2_32|wsock32|imm32|rpcrt4|msvcrt|dxgi|d2d1|dwrite|d3d11|dwmapi|uxtheme|opengl32|crypt32|bcrypt|setupapi|winspool\.drv)(\.dll)?$'
    ;;
*)
    echo "usage: $0 linux|windows <module>" >&2
    exit 2
    ;;
esac

[ -n "$needed" ] || { echo "no shared-library needs read from $module" >&2; exit 1; }
echo "$module needs:"
echo "$needed" | sed 's/^/  /'
unexpected="$(echo "$needed" | grep -viE "$allowed" || true)"
if [ -n "$unexpected" ]; then
    echo "not allowed in a bundle that is installed on its own:" >&2
    echo "$unexpected" | sed 's/^/  /' >&2
    exit 1
fi
