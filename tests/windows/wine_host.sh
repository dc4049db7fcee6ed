#!/usr/bin/env bash
# Runs the Windows check host under Wine (64-bit), in the prefix of wine_check.sh.
#
#   wine_host.sh check <work dir> <host.exe> <host arguments...>
#   wine_host.sh run <work dir> <program.exe> [arguments...]   any other Windows test program
#   wine_host.sh broken <work dir> <host.exe> <good module> <x86 dll> missing|truncated|wrong-architecture
#
# "broken" hands the host a module that is missing, cut short, or a 32-bit DLL, and passes when
# the host reports that plainly, as one failed check, and exits normally (no crash).
# Exit code 77 (skipped): Wine cannot run 64-bit programs here.
set -euo pipefail

wine="${QELO_WINE64:-/usr/lib/wine/wine64}"
command="$1"
work="$2"
host="$(realpath "$3")"
shift 3

export WINEPREFIX="$work/prefix"
export WINELOADER="$wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if ! "$wine" --version >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Wine cannot run 64-bit programs here (no wine64 or no prefix): skipped"
    exit 77
fi

# Wine's server kills a process with SIGKILL when its Unix side has not finished exiting about a
# second after its last Windows thread ended (process_sigkill in Wine's server/process.c). On a
# starved machine that can happen after the host has done all its work, and the shell then sees
# 137 instead of the host's status. The host writes its status to a file as the last thing it
# does: a run killed that way counts by that status. A host killed before it got there wrote no
# file, and its run fails. The host writes it as Windows text: the number, then CR LF.
status_file="$(mktemp)"
trap 'rm -f "$status_file"' EXIT
runHost() {
    local limit="$1" status=0 written
    shift
    timeout "$limit" "$wine" "$host" "$@" --status "$status_file" || status=$?
    if [ "$status" = 137 ] && [ -s "$status_file" ]; then
        written="$(tr -d '\r\n' < "$status_file")"
        if [[ "$written" =~ ^[0-9]{1,3}$ ]]; then
            echo "(Wine killed the host after it ended with status $written)"
            status="$written"
        fi
    fi
    return "$status"
}

case "$command" in
check)
    runHost 900 check "$@"
    ;;

run)
    exec timeout 300 "$wine" "$host" "$@"
    ;;

broken)
    good="$1"
    x86="$2"
    kind="$3"
    dir="$work/broken-$kind"
    rm -rf "$dir"
    mkdir -p "$dir/Broken.vst3/Contents/x86_64-win"
    module="$dir/Broken.vst3/Contents/x86_64-win/Broken.vst3"
    case "$kind" in
    missing) expected="no plug-in module at" ;;
    truncated)
        head -c 200000 "$good" > "$module"
        expected="is truncated"
        ;;
    wrong-architecture)
        cp "$x86" "$module"
        expected="built for another architecture (32-bit x86)"
        ;;
    *)
        echo "unknown kind $kind" >&2
        exit 2
        ;;
    esac

    set +e
    runHost 300 check "$dir/Broken.vst3" --name Broken --vendor "Velmar Audio" --category Fx > "$dir/output.txt" 2>&1
    status=$?
    set -e
    tr -d '\r' < "$dir/output.txt"
    if [ "$status" -ne 1 ]; then
        echo "the host ended with status $status, not 1 (a failed check)" >&2
        exit 1
    fi
    grep -q "^FAIL module loads: .*$expected" "$dir/output.txt" || { echo "no clear error ('$expected')" >&2; exit 1; }
    grep -q "^0 passed, 1 failed" "$dir/output.txt" || { echo "no summary of one failed check" >&2; exit 1; }
    ;;

*)
    echo "usage: $0 check|broken <work dir> <host.exe> ..." >&2
    exit 2
    ;;
esac
