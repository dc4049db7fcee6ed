#!/usr/bin/env bash
# Builds the static libraries that the plug-in bundles link and that Debian does not ship in a
# form a bundle can carry, from Debian's own source packages:
#
#   <deps dir>/mingw64   libpng, libjpeg and FFTW (single precision) for x86_64-w64-mingw32
#   <deps dir>/linux     libpng and libjpeg, position-independent (Debian's own .a are not)
#
# Sources come from `apt-get source` (a deb-src entry for the same Debian archive is added when
# there is none) and stay in <deps dir>/src. Each library is rebuilt only when its source version
# or this recipe changes. zlib for MinGW comes from Debian's libz-mingw-w64-dev; FFTW for Linux
# is Debian's own static library, which is position-independent.
#
# usage: build-deps.sh <deps dir>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$(realpath -m "${1:?usage: build-deps.sh <deps dir>}")"
src="$deps/src"
jobs="$(nproc)"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
mingw_sysroot=/usr/x86_64-w64-mingw32
recipe="$(sha1sum "${BASH_SOURCE[0]}" "$toolchain" | sha1sum | cut -c1-12)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

mkdir -p "$src"

# A deb-src stanza for each enabled Debian archive stanza of the deb822 sources.
addSourceEntries() {
    local list=/etc/apt/sources.list.d/qelo-deb-src.sources
    if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
        return 0
    fi
    echo "build-deps: adding deb-src entries for Debian's archive ($list)"
    local tmp
    tmp="$(mktemp)"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            function flush() {
                if (isDeb && isDebian && !disabled && text != "") {
                    sub(/Types:[^\n]*/, "Types: deb-src", text)
                    printf "%s\n", text
                }
                text = ""; isDeb = 0; isDebian = 0; disabled = 0
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                text = text $0 "\n"
                if ($1 == "Types:") for (i = 2; i <= NF; ++i) if ($i == "deb") isDeb = 1
                if ($1 == "Enabled:" && tolower($2) == "no") disabled = 1
                if ($0 ~ /debian-archive-keyring/ || ($1 == "URIs:" && $0 ~ /\/debian(-security)?\/?( |$)/)) isDebian = 1
            }
            END { flush() }' "$f" >> "$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]*/debian(-security)?/?[[:space:]]' /etc/apt/sources.list \
            | sed -E 's/^deb([[:space:]])/deb-src\1/' > "$tmp.list" || true
        [ -s "$tmp.list" ] && "${sudo_cmd[@]}" install -m 644 "$tmp.list" /etc/apt/sources.list.d/qelo-deb-src.list
        rm -f "$tmp.list"
    fi
    [ -s "$tmp" ] && "${sudo_cmd[@]}" install -m 644 "$tmp" "$list"
    rm -f "$tmp"
    "${sudo_cmd[@]}" apt-get update -q
}

# fetchSource <source package>: unpacks it (Debian's patches applied) into $src and prints the
# folder. Tries the candidate version first, then every other version the archive lists.
fetchSource() {
    local package="$1" dir
    dir="$(find "$src" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -n1)"
    if [ -n "$dir" ] && [ -f "$dir/.qelo-unpacked" ]; then
        echo "$dir"
        return 0
    fi
    addSourceEntries >&2
    local versions
    mapfile -t versions < <(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -rV | uniq)
    [ ${#versions[@]} -gt 0 ] || { echo "build-deps: no source package $package in the archive" >&2; return 1; }
    local v
    for v in "${versions[@]}"; do
        if (cd "$src" && apt-get source -q --download-only "$package=$v" >&2); then
            local dsc upstream
            dsc="$(ls "$src/${package}_${v#*:}.dsc")"
            upstream="${v#*:}"
            upstream="${upstream%-*}"
            dir="$src/$package-$upstream"
            rm -rf "$dir"
            (cd "$src" && dpkg-source --no-check -x "$dsc" "$dir" >&2)
            echo "$package $v" > "$dir/.qelo-unpacked"
            echo "$dir"
            return 0
        fi
        echo "build-deps: $package $v could not be fetched; trying an older version" >&2
    done
    return 1
}

# upToDate <prefix> <name> <source dir>: whether the prefix holds a build of that source by
# this recipe.
upToDate() {
    local stamp="$1/.$2.stamp"
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(cat "$3/.qelo-unpacked") $recipe" ]
}

markBuilt() {
    echo "$(cat "$3/.qelo-unpacked") $recipe" > "$1/.$2.stamp"
}

# buildPng <prefix> <platform cmake args...>
buildPng() {
    local prefix="$1" dir work
    shift
    dir="$(fetchSource libpng1.6)"
    upToDate "$prefix" png "$dir" && return 0
    work="$prefix/work/png"
    rm -rf "$work"
    cmake -S "$dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$work" --parallel "$jobs" --target install >/dev/null
    markBuilt "$prefix" png "$dir"
}

# buildJpeg <prefix> <platform cmake args...>
buildJpeg() {
    local prefix="$1" dir work
    shift
    dir="$(fetchSource libjpeg-turbo)"
    upToDate "$prefix" jpeg "$dir" && return 0
    work="$prefix/work/jpeg"
    rm -rf "$work"
    # No SIMD: it needs nasm, and the plug-ins embed no JPEG images.
    cmake -S "$dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$work" --parallel "$jobs" --target jpeg-static >/dev/null
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$dir/jpeglib.h" "$dir/jpegint.h" "$dir/jmorecfg.h" "$dir/jerror.h" "$work/jconfig.h" "$prefix/include/"
    cp "$work/libjpeg.a" "$prefix/lib/"
    markBuilt "$prefix" jpeg "$dir"
}

# buildFftw <prefix> <platform cmake args...>: single precision with SSE2 only (AVX would need
# 32-byte stack alignment, which MinGW's GCC does not keep).
buildFftw() {
    local prefix="$1" dir work
    shift
    dir="$(fetchSource fftw3)"
    upToDate "$prefix" fftw "$dir" && return 0
    work="$prefix/work/fftw"
    rm -rf "$work"
    cmake -S "$dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" \
        -DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
        -DENABLE_FLOAT=ON -DENABLE_SSE2=ON -DDISABLE_FORTRAN=ON >/dev/null
    cmake --build "$work" --parallel "$jobs" --target fftw3f >/dev/null
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$dir/api/fftw3.h" "$prefix/include/"
    cp "$work/libfftw3f.a" "$prefix/lib/"
    markBuilt "$prefix" fftw "$dir"
}

start=$SECONDS

linux="$deps/linux"
buildPng "$linux"
buildJpeg "$linux"

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -f "$mingw_sysroot/lib/libz.a" ]; then
    mingw="$deps/mingw64"
    cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    buildPng "$mingw" "${cross[@]}" \
        -DZLIB_LIBRARY="$mingw_sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw_sysroot/include"
    buildJpeg "$mingw" "${cross[@]}"
    buildFftw "$mingw" "${cross[@]}"
fi

rm -rf "$deps/linux/work" "$deps/mingw64/work"
echo "build-deps: libraries ready in $deps ($((SECONDS - start)) s)"
