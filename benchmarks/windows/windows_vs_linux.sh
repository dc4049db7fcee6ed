#!/usr/bin/env bash
# Each Windows plug-in under Wine next to the Linux build of the same sources:
#
#   process  processBlock cost on the same speech-like input, in ns per sample (best of several
#            runs, the two sides run in turns);
#   load     the time from loading the module to the end of the first processed block, in ms,
#            each a fresh process (the first instance sets up what a process's instances share),
#            the two sides in turns after one warm-up run each; median and best of the rounds.
#            Goal: Windows within 1.5x of Linux.
#
# The ratio is what the Windows build costs here.
#
# usage: windows_vs_linux.sh [build dir] [all|process|load]   (default build/ and all, after scripts/test.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
what="${2:-all}"
host="$build/tests/windows/host/qelo_vst3_host"
winhost="$build/windows/tests/windows/host/qelo_vst3_host.exe"
wine="${QELO_WINE64:-/usr/lib/wine/wine64}"
work="$build/benchmarks/windows"
rounds=3
loadRounds=9

case "$what" in
all | process | load) ;;
*)
    echo "usage: $0 [build dir] [all|process|load]" >&2
    exit 2
    ;;
esac

for f in "$host" "$winhost"; do
    [ -f "$f" ] || { echo "missing $f: build the tests first (scripts/test.sh)" >&2; exit 1; }
done

mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINELOADER="$wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
fi
stopWine() { timeout 60 "${wine%64}server64" -k 2>/dev/null || true; }
trap stopWine EXIT

plugins=(
    "Ombrel|products/rider/Ombrel_artefacts/Release/VST3/Ombrel.vst3"
    "Qelo Tone|products/tone/QeloTone_artefacts/Release/VST3/Qelo Tone.vst3"
)

if [ "$what" != load ]; then
    for entry in "${plugins[@]}"; do
        name="${entry%%|*}"
        bundle="${entry#*|}"
        stem="${name// /-}"
        : > "$work/$stem.linux"
        : > "$work/$stem.windows"
        for ((round = 0; round < rounds; ++round)); do
            "$host" bench "$build/$bundle" >> "$work/$stem.linux"
            "$wine" "$winhost" bench "$build/windows/$bundle" | tr -d '\r' >> "$work/$stem.windows"
        done
    done

    printf '%-10s %7s %6s %14s %16s %7s\n' plug-in rate block "Linux ns/smp" "Windows ns/smp" ratio
    for entry in "${plugins[@]}"; do
        name="${entry%%|*}"
        stem="${name// /-}"
        awk -v name="$name" '
            FNR == 1 { side++ }
            $1 == "bench" {
                key = $2 " " $3
                if (!((side, key) in best) || $4 < best[side, key]) best[side, key] = $4
                if (side == 1 && !(key in seen)) { seen[key] = 1; order[++n] = key }
            }
            END {
                for (i = 1; i <= n; ++i) {
                    split(order[i], k, " ")
                    printf "%-10s %7s %6s %14.3f %16.3f %7.2f\n", name, k[1], k[2], best[1, order[i]], best[2, order[i]], best[2, order[i]] / best[1, order[i]]
                }
            }' "$work/$stem.linux" "$work/$stem.windows"
    done
fi

if [ "$what" != process ]; then
    [ "$what" = all ] && echo
    for entry in "${plugins[@]}"; do
        name="${entry%%|*}"
        bundle="${entry#*|}"
        stem="${name// /-}"
        "$host" load "$build/$bundle" > /dev/null
        "$wine" "$winhost" load "$build/windows/$bundle" > /dev/null
        : > "$work/$stem.load.linux"
        : > "$work/$stem.load.windows"
        for ((round = 0; round < loadRounds; ++round)); do
            "$host" load "$build/$bundle" >> "$work/$stem.load.linux"
            "$wine" "$winhost" load "$build/windows/$bundle" | tr -d '\r' >> "$work/$stem.load.windows"
        done
    done

    printf '%-10s %15s %17s %11s %13s %7s %7s\n' plug-in "Linux ms (med)" "Windows ms (med)" "Linux best" "Windows best" ratio goal
    for entry in "${plugins[@]}"; do
        name="${entry%%|*}"
        stem="${name// /-}"
        median() { awk '$1 == "load" { print $2 }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
        best() { awk '$1 == "load" { print $2 }' "$1" | sort -g | head -n1; }
        awk -v name="$name" -v lm="$(median "$work/$stem.load.linux")" -v wm="$(median "$work/$stem.load.windows")" \
            -v lb="$(best "$work/$stem.load.linux")" -v wb="$(best "$work/$stem.load.windows")" 'BEGIN {
                printf "%-10s %15.1f %17.1f %11.1f %13.1f %7.2f %7s\n", name, lm, wm, lb, wb, wm / lm, (wm <= 1.5 * lm) ? "met" : "missed"
            }'
    done
fi
