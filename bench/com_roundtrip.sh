#!/usr/bin/env bash
# What the COM surface costs under Wine, against the engine and Wine's own
# hops, all in one process per round, taking turns in blocks of calls
# (bench/com_roundtrip_bench.cpp):
#   hop          a bare thread message and pumping wait, no work
#   engine       the engine's own NOOP (handle interface linked in)
#   com-worker   NOOP through COM, on the object's worker thread
#   com-direct   NOOP through COM with PerformanceMode 1
#   send         a bare cross-thread SendMessage to the pumping thread
#                (a hop whose thread sends LINES messages, less the plain
#                hop, per message)
#   notify       one Status notification to a C++ sink (a NOOP answered
#                with LINES untagged lines, less one answered with none,
#                per line; scripted fake server)
#   engine-line  the engine's own reading of such a line
# NOOPs go to a private Dovecot. Prints the median of ROUNDS rounds for
# each peer and the ratios against the targets:
#   com-worker <= engine + 1.2 x hop
#   com-direct <= 1.1 x engine
#   notify     <= 1.2 x send
#
#   bench/com_roundtrip.sh [WIN32_BUILD]
#
# WIN32_BUILD defaults to build/cmd-win32 (configured when it is not). The
# driver is the CMake target com_roundtrip_bench (-DWF_BENCH=ON); ninja
# builds it and wfimap4.dll there (bench/build_drivers.sh), and the DLL is
# registered in that tree's Wine prefix. Environment: WF_BENCH_ROUNDS
# (default 3), WF_BENCH_COUNT (NOOPs per peer, default 2000),
# WF_BENCH_LINES (untagged lines per NOOP for notify, default 10).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_HOST:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
mkdir -p "${1:-$top/build/cmd-win32}"
win32=$(cd "${1:-$top/build/cmd-win32}" && pwd)
rounds=${WF_BENCH_ROUNDS:-3}
count=${WF_BENCH_COUNT:-2000}
lines=${WF_BENCH_LINES:-10}

# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"

bench_build_drivers "$win32" win32 com_roundtrip_bench wfimap4
program=$(bench_driver "$win32" com_roundtrip_bench)
run() { "$top/tools/wine-run" --prefix "$win32/wineprefix" "$@"; }
dll=$(find "$win32/src/automation" -name wfimap4.dll -print -quit)
run 'C:\windows\syswow64\regsvr32.exe' /s "Z:${dll//\//\\}"

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
for ((r = 1; r <= rounds; r++)); do
  run "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$WF_IMAP_USER" "$WF_IMAP_PASSWORD" "$count" "$lines" || true
done | tr -d '\r' >"$work/wine.txt"

# The median microseconds of a peer, or nothing when it never ran.
us_of() {
  local values
  values=$(awk -v p="$1" '$1==p && $4=="us"{print $3}' "$work/wine.txt")
  if [ -n "$values" ]; then echo "$values" | median; fi
}
# Why a peer could not run (its first reason).
why_not() { awk -v p="$1" '$1==p && $2=="unavailable"{$1=$2=""; sub(/^ +/, ""); print; exit}' "$work/wine.txt"; }

echo "== COM under Wine: $count NOOPs per peer, $lines lines per loaded NOOP, median of $rounds rounds"
declare -A us
for peer in hop engine com-worker com-direct send notify engine-line; do
  us[$peer]=$(us_of "$peer")
  if [ -n "${us[$peer]}" ]; then
    printf '   %-12s %9.2f us\n' "$peer" "${us[$peer]}"
  else
    printf '   %-12s not measured: %s\n' "$peer" "$(why_not "$peer")"
  fi
done

# verdict VALUE TARGET: "meets" when VALUE <= TARGET.
verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t) ? "meets the target" : "MISSES the target"}'; }

echo "== against the targets"
if [ -n "${us[com-worker]}" ] && [ -n "${us[engine]}" ] && [ -n "${us[hop]}" ]; then
  ratio=$(awk -v c="${us[com-worker]}" -v e="${us[engine]}" -v h="${us[hop]}" 'BEGIN {printf "%.2f", (c - e) / h}')
  echo "   com-worker = engine + ${ratio} x hop (target: at most 1.2 x hop): $(verdict "$ratio" 1.2)"
else
  echo "   com-worker against engine + 1.2 x hop: not measured"
fi
if [ -n "${us[com-direct]}" ] && [ -n "${us[engine]}" ]; then
  ratio=$(awk -v c="${us[com-direct]}" -v e="${us[engine]}" 'BEGIN {printf "%.2f", c / e}')
  echo "   com-direct = ${ratio} x engine (target: at most 1.1): $(verdict "$ratio" 1.1)"
else
  echo "   com-direct against 1.1 x engine: not measured"
fi
if [ -n "${us[notify]}" ] && [ -n "${us[send]}" ]; then
  ratio=$(awk -v n="${us[notify]}" -v s="${us[send]}" 'BEGIN {printf "%.2f", n / s}')
  echo "   notify = ${ratio} x send (target: at most 1.2): $(verdict "$ratio" 1.2)"
  if [ -n "${us[engine-line]}" ]; then
    ratio=$(awk -v n="${us[notify]}" -v l="${us[engine-line]}" -v s="${us[send]}" 'BEGIN {printf "%.2f", (n - l) / s}')
    echo "   without the engine's reading of the line: ${ratio} x send"
  fi
else
  echo "   notify against 1.2 x send: not measured"
fi
