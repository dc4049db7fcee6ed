#!/usr/bin/env bash
# Runs a test command with a home folder of its own, made fresh for it and removed after it, so
# that nothing one test process saves (settings file, user presets, anything else the plug-ins
# write under the user's folders) reaches another that runs at the same time.
#
#   own-home.sh <command> [arguments...]
#
# The XDG variables would move the user's folders out of HOME: they are cleared, so that every
# such folder lies inside the new one.
set -uo pipefail

home="$(mktemp -d "${TMPDIR:-/tmp}/qelo-home.XXXXXXXX")" || exit 1
cleanup() { rm -rf "$home"; }
trap cleanup EXIT
# Stopped by a signal, the script still removes the folder on its way out.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export HOME="$home"
"$@"
