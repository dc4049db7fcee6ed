#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; skips what is installed. Then builds
# the static libraries Debian lacks from Debian's source packages (scripts/build-deps.sh) into
# $QELO_DEPS_DIR (default build/deps), where the build finds them.
# Run as root, or as a user who may use sudo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    # toolchain and build
    build-essential cmake ninja-build pkg-config ccache git patch
    # JUCE (modules, juceaide, VST3 SDK) and the system libraries it builds against
    juce-modules-source zlib1g-dev libfreetype-dev libasound2-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    # static libpng and libjpeg (and FFTW for Windows) built from Debian's source packages
    dpkg-dev
    # tests and benchmarks; xdotool sends the editor tests' real pointer and key events;
    # zita-convolver is the convolution benchmarks' peer
    googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool libzita-convolver-dev
    # FFT kit
    libfftw3-dev
    # installer plug-in: 32-bit Windows cross-build, NSIS to compile test installers, Wine to run
    # them; the 64-bit toolchain and Wine run a twin of it where the kernel cannot run 32-bit code
    gcc-mingw-w64-i686-win32 binutils-mingw-w64-i686 nsis wine
    gcc-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine64
    # Windows x64 plug-ins: C++ cross-compiler with posix threads, zlib for MinGW
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    # artwork: the editors' typeface (OTF faces) and the subsetter that trims it
    fonts-inter fonttools
    # fuzz targets (scripts/fuzz.sh): clang with libFuzzer and its sanitizer runtimes
    clang libclang-rt-dev
)

# i386 packages (the installer plug-in is a 32-bit Windows DLL tested under Wine)
i386_packages=(wine32:i386)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}" "${i386_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
else
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ ${#i386_packages[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo_cmd[@]}" dpkg --add-architecture i386
    fi
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$root/scripts/build-deps.sh" "${QELO_DEPS_DIR:-$root/build/deps}"
