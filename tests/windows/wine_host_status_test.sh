#!/usr/bin/env bash
# wine_host.sh against a stand-in wine: how the host ended, and the status file it wrote (as
# Windows text, CR LF, or not at all), give the exit status a test run sees.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/wine/prefix"
touch "$work/wine/prefix/system.reg" "$work/host.exe"
cat > "$work/fake-wine" <<'WINE'
#!/usr/bin/env bash
[ "${1:-}" = --version ] && { echo wine-stand-in; exit 0; }
status_file="${*: -1}"
[ -n "${FAKE_WRITE:-}" ] && printf '%b' "$FAKE_WRITE" > "$status_file"
[ "$FAKE_END" = killed ] && kill -KILL $$
exit "$FAKE_END"
WINE
chmod +x "$work/fake-wine"

# what the host wrote | how it ended | status the run must give
cases=(
    '0\r\n|killed|0'
    '1\r\n|killed|1'
    '0\n|killed|0'
    '|killed|137'
    'garbage\r\n|killed|137'
    '0\r\n|0|0'
    '1\r\n|1|1'
)

failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r write end expected <<< "$entry"
    status=0
    QELO_WINE64="$work/fake-wine" FAKE_WRITE="$write" FAKE_END="$end" \
        "$here/wine_host.sh" check "$work/wine" "$work/host.exe" bundle > "$work/output.txt" 2>&1 || status=$?
    if [ "$status" = "$expected" ]; then
        echo "PASS wrote '$write', $end: status $status"
    else
        echo "FAIL wrote '$write', $end: status $status, expected $expected"
        sed 's/^/    /' "$work/output.txt"
        failed=1
    fi
done
exit "$failed"
