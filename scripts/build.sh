#!/usr/bin/env bash
# Sets up the machine, builds everything and installs the plug-ins into ~/.vst3.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${QELO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQELO_DEPS_DIR="${QELO_DEPS_DIR:-$root/build/deps}" -DQELO_WINDOWS_JOBS="$(nproc)" -DQELO_COPY_PLUGINS=ON
cmake --build "$build" --parallel "$(nproc)"
