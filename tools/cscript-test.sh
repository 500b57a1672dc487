#!/usr/bin/env bash
# Runs one VBScript or JScript test with the 32-bit cscript under Wine and
# judges it by its last line.
#
#   cscript-test.sh --prefix WINEPREFIX SCRIPT
#
# cscript prints nothing and exits 0 when a script dies of a runtime or
# syntax error, so a test script must end with the line "N passed, M
# failed" and WScript.Quit M. This passes when that line is there with
# M = 0 and N > 0, and the exit code is 0. A script that needs the Dovecot
# fixture and finds none prints "0 passed, 0 failed" after a line
# starting with "skipped:"; that exits 77 (a skip for CTest).
#
# WF_REFUSED_PORT is set for the script: a loopback port that nobody
# listens on, found here because scripts cannot bind sockets.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${1:-}" != "--prefix" ] || [ $# -ne 3 ]; then
  echo "usage: cscript-test.sh --prefix WINEPREFIX SCRIPT" >&2
  exit 2
fi
prefix=$2
script=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
[ -f "$script" ] || { echo "cscript-test: no script $script" >&2; exit 2; }

refused_port() {
  local port tries
  for tries in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 40000 ))
    # A refused connection now: nobody listens there.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
WF_REFUSED_PORT=$(refused_port) || { echo "cscript-test: no free loopback port" >&2; exit 2; }
export WF_REFUSED_PORT

windows_path="Z:${script//\//\\}"
out=$(mktemp "${TMPDIR:-/tmp}/cscript-test.XXXXXX")
trap 'rm -f "$out"' EXIT
"$here/wine-run" --prefix "$prefix" 'C:\windows\syswow64\cscript.exe' //nologo "$windows_path" >"$out" 2>&1
rc=$?
cat "$out"

last=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$out" | tail -1 | tr -d '\r')
if [ -z "$last" ]; then
  echo "cscript-test: no result line (the script died early?), exit code $rc" >&2
  exit 1
fi
passed=${last%% passed*}
failed=${last#*passed, }
failed=${failed%% failed*}
if [ "$passed" -eq 0 ] && [ "$failed" -eq 0 ] && grep -q '^skipped:' "$out"; then
  exit 77
fi
if [ "$rc" -ne 0 ] || [ "$failed" -ne 0 ] || [ "$passed" -eq 0 ]; then
  echo "cscript-test: $last, exit code $rc" >&2
  exit 1
fi
exit 0
