#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, their own build tree) and runs each for
# a while on a working copy of its seed corpus. An input that fails is left in
# build-fuzz/findings/<target>/; after the fix, copy it to fuzz/regressions/<folder>/, where the
# test suite replays it.
#
#   scripts/fuzz.sh [seconds per target, default 300] [target folder...]
#   folders: session-chunk preset-file settings-file tamrik-strings
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

seconds="${1:-300}"
shift || true
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
    folders=(session-chunk preset-file settings-file tamrik-strings)
fi

build="${QELO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
export CCACHE_BASEDIR="$root"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQELO_BUILD_FUZZERS=ON -DQELO_BUILD_TESTS=OFF -DQELO_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc)" --target qelo_fuzzers

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for folder in "${folders[@]}"; do
    target="$build/fuzz/fuzz_${folder//-/_}"
    corpus="$build/corpus/$folder"
    findings="$build/findings/$folder"
    mkdir -p "$corpus" "$findings"
    cp -n "$root/fuzz/corpus/$folder/"* "$corpus/"
    dictionary=()
    if [ -f "$root/fuzz/$folder.dict" ]; then
        dictionary=(-dict="$root/fuzz/$folder.dict")
    fi

    echo "fuzz: $folder for $seconds s"
    if ! "$target" "$corpus" "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=262144 -artifact_prefix="$findings/" -print_final_stats=1 2> "$build/$folder.log"; then
        echo "fuzz: $folder failed; see $build/$folder.log and $findings/"
        status=1
    fi
    tail -n 12 "$build/$folder.log"
done
exit $status
