#!/usr/bin/env bash
# APPEND latency: COUNT appends of a small real-looking message (about
# 2 KB) into a mailbox of their own on a private Dovecot, the peers side by
# side in each round:
#   engine   ImapAppend through the engine
#   imaplib  Python's imaplib, append()
# Natively both; the Windows build (engine) under Wine. Prints the median
# microseconds per APPEND of ROUNDS rounds and imaplib's ratio to the
# engine. A client that sends the message and its closing CRLF in two
# small writes pays a delayed acknowledgement on the second one; that is
# what this shows.
#
#   bench/imap_append.sh [NATIVE_BUILD [WIN32_BUILD]]
#
# NATIVE_BUILD defaults to build/cmd-native, WIN32_BUILD to build/cmd-win32
# (skipped when it is not configured). The driver is the CMake target
# imap_append_bench (-DWF_BENCH=ON). Environment: WF_BENCH_ROUNDS (default
# 3), WF_BENCH_COUNT (default 300).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_HOST:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
mkdir -p "${1:-$top/build/cmd-native}"
native=$(cd "${1:-$top/build/cmd-native}" && pwd)
win32=${2:-$top/build/cmd-win32}
rounds=${WF_BENCH_ROUNDS:-3}
count=${WF_BENCH_COUNT:-300}

# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"

imaplib_round() {
  python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$WF_IMAP_USER" "$WF_IMAP_PASSWORD" "$count" <<'PY'
import imaplib, sys, time
host, port, user, password, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
message = (b"From: Ann Example <ann@example.org>\r\nTo: bob@example.net\r\n"
           b"Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n\r\n" + b"x" * 72 * 25 + b"\r\n")
m = imaplib.IMAP4(host, port)
m.login(user, password)
box = "BenchAppendPy%d" % (time.time_ns() % 1000000)
m.create(box)
for _ in range(10):
    m.append(box, None, None, message)
start = time.perf_counter()
for _ in range(count):
    m.append(box, None, None, message)
seconds = time.perf_counter() - start
m.delete(box)
m.logout()
print("imaplib %d APPENDs %.1f us" % (count, seconds * 1e6 / count))
PY
}

# report LABEL FILE: the medians of the peers, ratios to the engine.
report() {
  echo "== $1: $count APPENDs of a 2 KB message, median of $rounds rounds"
  report_latency "$2" APPEND engine engine imaplib
}

# bench_round PROGRAM [RUNNER...]: the engine peer.
bench_round() {
  local program=$1
  shift
  "$@" "$program" "${args[@]}"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
args=("$WF_IMAP_HOST" "$WF_IMAP_PORT" "$WF_IMAP_USER" "$WF_IMAP_PASSWORD" "$count")

run_rounds imap_append_bench "$native" "$win32" "$work"
