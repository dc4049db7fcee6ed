#!/usr/bin/env bash
# Runs the Tamrik check installer under Wine, as the products' installer will call the plug-in.
#
#   wine_check.sh prefix <work dir>                 a fresh Wine prefix in <work dir>/prefix
#   wine_check.sh run <work dir> <arch> <installer> <dummy host> nohost|hosts
#   wine_check.sh stop <work dir>                   stops the prefix's Wine server
#
# The "hosts" case starts the dummy host as "REAPER.exe", then as "Studio One.exe", runs the
# installer and expects in its file the count and exactly those names, last enumerated first.
# Exit code 77 (skipped): a 32-bit installer on a machine whose kernel runs no 32-bit x86 code.
set -euo pipefail

wine="${TAMRIK_WINE:-/usr/lib/wine/wine64}"
wine32="${TAMRIK_WINE32:-/usr/lib/wine/wine}"
wineserver="${TAMRIK_WINESERVER:-/usr/lib/wine/wineserver64}"

command="$1"
work="$2"
mkdir -p "$work"

export WINEPREFIX="$work/prefix"
export WINELOADER="$wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Z: is the Unix root in every Wine prefix.
windowsPath() { local p; p="$(realpath -m "$1")"; echo "Z:${p//\//\\}"; }

waitForFile() {
    local file="$1" i
    for ((i = 0; i < 600; ++i)); do
        [ -f "$file" ] && return 0
        sleep 0.1
    done
    echo "timed out waiting for $file" >&2
    return 1
}

case "$command" in
prefix)
    start=$SECONDS
    rm -rf "$WINEPREFIX"
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
    timeout 120 "$wineserver" -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "no Wine prefix was made in $WINEPREFIX" >&2; exit 1; }
    echo "Wine prefix made in $((SECONDS - start)) s"
    ;;

stop)
    [ -d "$WINEPREFIX" ] && timeout 60 "$wineserver" -k || true
    ;;

run)
    arch="$3"
    installer="$(realpath "$4")"
    dummy="$(realpath "$5")"
    mode="$6"

    if [ "$arch" = x86 ] && ! "$wine32" --version >/dev/null 2>&1; then
        echo "this machine cannot run 32-bit x86 programs (no IA-32 support in its kernel): skipped"
        exit 77
    fi

    dir="$work/$arch-$mode"
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"

    hosts=()
    pids=()
    cleanup() {
        touch "$dir/stop"
        for pid in "${pids[@]}"; do
            timeout 30 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null || true
        done
    }
    trap cleanup EXIT

    if [ "$mode" = hosts ]; then
        hosts=("REAPER.exe" "Studio One.exe")
        for i in "${!hosts[@]}"; do
            cp "$dummy" "${hosts[$i]}"
            "$wine" "./${hosts[$i]}" wait "ready-$i" stop &
            pids+=($!)
            waitForFile "ready-$i"
        done
    fi

    start=$SECONDS
    TAMRIK_CHECK_OUT="$(windowsPath result.txt)" timeout 120 "$wine" "$installer"
    echo "installer ran in $((SECONDS - start)) s"
    [ -f result.txt ] || { echo "the installer wrote no result" >&2; exit 1; }
    tr -d '\r' < result.txt > found.txt

    # The detector pushes in enumeration order, so the last host enumerated comes first.
    expected=()
    if [ "$mode" = hosts ]; then
        cp "$dummy" lister.exe
        timeout 120 "$wine" ./lister.exe list processes.txt
        tr -d '\r' < processes.txt > enumerated.txt
        mapfile -t enumerated < <(grep -Fx -e "${hosts[0]}" -e "${hosts[1]}" enumerated.txt)
        if [ "${#enumerated[@]}" -ne 2 ]; then
            echo "expected each dummy host once among the processes:" >&2
            cat enumerated.txt >&2
            exit 1
        fi
        expected=("${enumerated[1]}" "${enumerated[0]}")
    fi
    printf '%s\n' "${#expected[@]}" ${expected[@]+"${expected[@]}"} > expected.txt

    if ! diff -u expected.txt found.txt; then
        echo "the installer's result differs from the expected one (above)" >&2
        exit 1
    fi
    echo "installer found: $(paste -sd '|' found.txt)"
    ;;

*)
    echo "usage: $0 prefix|run|stop <work dir> ..." >&2
    exit 2
    ;;
esac
