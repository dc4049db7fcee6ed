#!/usr/bin/env bash
# Runs the Windows build of tqconv_wisdom_maker under Wine (64-bit) on the build machine, in a Wine
# prefix of its own, which goes with its Wine server afterwards.
#
# usage: measure_under_wine.sh <wine64> <prefix dir> <tqconv_wisdom_maker.exe> <output file>
set -euo pipefail

wine="$1"
export WINEPREFIX="$(realpath -m "$2")"
tool="$(realpath "$3")"
output="$(realpath -m "$4")"
export WINELOADER="$wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

wineserver="$(dirname "$wine")/wineserver64"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"

mkdir -p "$(dirname "$WINEPREFIX")" "$(dirname "$output")"
# The tool gets a plain file name in its working folder: no path to translate.
cd "$(dirname "$output")"
status=0
timeout 1800 "$wine" "$tool" "$(basename "$output")" || status=$?
timeout 120 "$wineserver" -k 2>/dev/null || true
timeout 120 "$wineserver" -w 2>/dev/null || true
# A prefix takes hundreds of MB; the next measuring (a new FFTW or FFT kit) makes a fresh one.
rm -rf "$WINEPREFIX"

if [ "$status" -ne 0 ] || [ ! -s "$output" ]; then
    echo "measure_under_wine.sh: the FFT plan tool failed under Wine (status $status)" >&2
    exit 1
fi

# Wisdom naming code that some x86-64 processors lack (an FFTW built with AVX) would not fit them:
# FFTW would drop it there and measure every size again while the plug-in loads.
if grep -Eqi '_(avx|avx2|avx512|avx-128-fma|kcvi)' "$output"; then
    echo "measure_under_wine.sh: the Windows FFTW has code beyond SSE2; its wisdom fits only some processors" >&2
    rm -f "$output"
    exit 1
fi
