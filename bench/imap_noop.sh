#!/usr/bin/env bash
# NOOP latency: 2,000 sequential NOOPs against one private Dovecot, the
# peers side by side in each round (alternating, so a noisy moment hurts
# all of them alike):
#   raw      a socket that sends each NOOP and reads its tagged line
#   engine   ImapNoop through the engine (monitor and pause handshake on)
#   imaplib  Python's imaplib, noop()
# Natively all three; the Windows build (engine and raw) under Wine.
# Prints the median microseconds per NOOP of ROUNDS rounds and each
# peer's ratio to the raw round trip of the same build.
#
#   bench/imap_noop.sh [NATIVE_BUILD [WIN32_BUILD]]
#
# NATIVE_BUILD defaults to build/cmd-native, WIN32_BUILD to build/cmd-win32
# (skipped when it is not configured). The driver is the CMake target
# imap_noop_bench (-DWF_BENCH=ON): ninja builds it there, with the engine's
# libraries, before the rounds (bench/build_drivers.sh). Environment:
# WF_BENCH_ROUNDS (default 3), WF_BENCH_COUNT (default 2000).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_HOST:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
mkdir -p "${1:-$top/build/cmd-native}"
native=$(cd "${1:-$top/build/cmd-native}" && pwd)
win32=${2:-$top/build/cmd-win32}
rounds=${WF_BENCH_ROUNDS:-3}
count=${WF_BENCH_COUNT:-2000}

# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"

imaplib_round() {
  python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$WF_IMAP_USER" "$WF_IMAP_PASSWORD" "$count" <<'PY'
import imaplib, sys, time
host, port, user, password, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
m = imaplib.IMAP4(host, port)
m.login(user, password)
for _ in range(50):
    m.noop()
start = time.perf_counter()
for _ in range(count):
    m.noop()
seconds = time.perf_counter() - start
m.logout()
print("imaplib %d NOOPs %.1f us" % (count, seconds * 1e6 / count))
PY
}

# report LABEL FILE: the medians of the peers, ratios to raw.
report() {
  echo "== $1: $count sequential NOOPs, median of $rounds rounds"
  report_latency "$2" NOOP raw raw engine imaplib
}

# bench_round PROGRAM [RUNNER...]: the raw and the engine peer.
bench_round() {
  local program=$1
  shift
  "$@" "$program" "${args[@]}" raw
  "$@" "$program" "${args[@]}" engine
}

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
args=("$WF_IMAP_HOST" "$WF_IMAP_PORT" "$WF_IMAP_USER" "$WF_IMAP_PASSWORD" "$count")

run_rounds imap_noop_bench "$native" "$win32" "$work"
