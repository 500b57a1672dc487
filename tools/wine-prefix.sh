#!/usr/bin/env bash
# Makes a headless 32/64-bit Wine prefix in DIR once; quick when it exists.
#   wine-prefix.sh DIR
set -eu
prefix=$1
[ -f "$prefix/.wf-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.wf-ready" ] && exit 0

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
log=$(mktemp "${TMPDIR:-/tmp}/wine-prefix.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { wineboot -i && wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
       && wineserver -w; } >"$log" 2>&1 </dev/null; then
  cat "$log" >&2
  echo "wine-prefix: could not make $prefix" >&2
  exit 1
fi
touch "$prefix/.wf-ready"
