#!/usr/bin/env bash
# processBlock cost of each Windows plug-in under Wine next to the Linux build of the same
# sources, on the same speech-like input, in ns per sample (best of several runs, the two sides
# run in turns). The ratio is what the Windows build costs here.
#
# usage: windows_vs_linux.sh [build dir]   (default build/, after scripts/test.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
host="$build/tests/windows/host/qelo_vst3_host"
winhost="$build/windows/tests/windows/host/qelo_vst3_host.exe"
wine="${QELO_WINE64:-/usr/lib/wine/wine64}"
work="$build/benchmarks/windows"
rounds=3

for f in "$host" "$winhost"; do
    [ -f "$f" ] || { echo "missing $f: build the tests first (scripts/test.sh)" >&2; exit 1; }
done

mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINELOADER="$wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
fi

plugins=(
    "Ombrel|products/rider/Ombrel_artefacts/Release/VST3/Ombrel.vst3"
    "Qelo Tone|products/tone/QeloTone_artefacts/Release/VST3/Qelo Tone.vst3"
)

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
timeout 60 "${wine%64}server64" -k 2>/dev/null || true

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
