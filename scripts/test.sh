#!/usr/bin/env bash
# Builds what the tests need and runs the whole test suite.
# QELO_SANITIZE=1 runs it in a separate ASan+UBSan build tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

sanitize="${QELO_SANITIZE:-0}"
if [ "$sanitize" = "1" ]; then
    build="${QELO_BUILD_DIR:-$root/build-asan}"
    san_flag=ON
else
    build="${QELO_BUILD_DIR:-$root/build}"
    san_flag=OFF
fi

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQELO_DEPS_DIR="${QELO_DEPS_DIR:-$root/build/deps}" -DQELO_WINDOWS_JOBS="$(nproc)" -DQELO_SANITIZE="$san_flag"
cmake --build "$build" --parallel "$(nproc)" --target qelo_tests

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Editor and graphics tests need a display; give them a virtual one. The parallel tests share it:
# -noreset keeps it from resetting whenever its last client leaves, which drops (or kills with
# SIGPIPE) a client that connects at that moment.
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" "$@"
else
    ctest --output-on-failure --parallel "$(nproc)" "$@"
fi
