#!/usr/bin/env bash
# FETCH throughput against one private Dovecot, peers side by side in each
# round:
#   envelopes  FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS) of a
#              mailbox of MESSAGES messages: raw receive (the response
#              received and its lines counted), the engine (ImapFetch, the
#              FETCH parser and the fetch callback reading each record),
#              Python's imaplib (receive and split only)
#   literal    FETCH n RFC822 of one message of about 20 MB: raw receive,
#              the engine (into the EnvelopeRecord), imaplib
# Natively all three; the Windows build (engine and raw) under Wine.
# Prints medians of ROUNDS rounds and each peer's ratio to raw.
#
#   bench/imap_fetch.sh [NATIVE_BUILD [WIN32_BUILD]]
#
# Defaults: build/cmd-native and build/cmd-win32 (skipped when not
# configured). The driver is the CMake target imap_fetch_bench
# (-DWF_BENCH=ON): ninja builds it there, with the engine's libraries,
# before the rounds (bench/build_drivers.sh). Environment:
# WF_BENCH_ROUNDS (default 3), WF_BENCH_MESSAGES (default 10000),
# WF_BENCH_LITERAL_MB (default 20).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_HOST:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"
mkdir -p "${1:-$top/build/cmd-native}"
native=$(cd "${1:-$top/build/cmd-native}" && pwd)
win32=${2:-$top/build/cmd-win32}
rounds=${WF_BENCH_ROUNDS:-3}
messages=${WF_BENCH_MESSAGES:-10000}
literal_mb=${WF_BENCH_LITERAL_MB:-20}
# The second test user's mail is the one tests may change.
user=$WF_IMAP_USER2
password=$WF_IMAP_PASSWORD2
box="Bench Envelopes"
big="Bench Literal"

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== preparing $messages messages and a ${literal_mb} MB one"
python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" "$big" "$messages" "$literal_mb" <<'PY'
import imaplib, sys
host, port, user, password, box, big, messages, literal_mb = sys.argv[1:9]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
for name in (box, big):
    m.delete('"%s"' % name)
    m.create('"%s"' % name)
for i in range(int(messages)):
    text = ("From: Sender %d <sender%d@example.com>\r\n"
            "To: Bench Reader <reader@example.org>, Second <second@example.org>\r\n"
            "Subject: Benchmark message number %d about quarterly figures\r\n"
            "Date: Tue, 04 Mar 2025 10:%02d:%02d +0000\r\n"
            "Message-ID: <bench-%d@example.com>\r\n"
            "\r\n"
            "Body of message %d.\r\n") % (i, i, i, (i // 60) % 60, i % 60, i, i)
    m.append('"%s"' % box, "(\\Seen)" if i % 3 == 0 else None, None, text.encode())
line = ("x" * 76 + "\r\n").encode()
body = line * (int(literal_mb) * 1024 * 1024 // len(line))
m.append('"%s"' % big, None, None, b"Subject: big\r\n\r\n" + body)
m.logout()
PY

imaplib_run() {  # what
  python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$1" "$box" "$big" <<'PY'
import imaplib, sys, time
host, port, user, password, what, box, big = sys.argv[1:8]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
if what == "envelopes":
    m.select('"%s"' % box, readonly=True)
    start = time.perf_counter()
    typ, data = m.fetch("1:*", "(UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)")
    seconds = time.perf_counter() - start
    count = len(data)
else:
    m.select('"%s"' % big, readonly=True)
    start = time.perf_counter()
    typ, data = m.fetch("1", "(RFC822)")
    seconds = time.perf_counter() - start
    count = len(data[0][1])
m.logout()
print("imaplib %s %d %.6f" % (what, count, seconds))
PY
}

# bench_round PROGRAM [RUNNER...]: the raw and the engine peer, envelopes
# and literal.
bench_round() {
  local program=$1
  shift
  "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" envelopes 0 raw
  "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" envelopes 0 engine
  "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$big" literal 1 raw
  "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$big" literal 1 engine
}

# report LABEL FILE: "<peer> <what> <count> <seconds>" lines.
report() {
  local label=$1 file=$2 what peer rate raw
  echo "== $label: medians of $rounds rounds"
  for what in envelopes literal; do
    raw=$(awk -v w="$what" '$1=="raw" && $2==w {print $3 / $4}' "$file" | median)
    for peer in raw engine imaplib; do
      grep -q "^$peer $what " "$file" || continue
      rate=$(awk -v p="$peer" -v w="$what" '$1==p && $2==w {print $3 / $4}' "$file" | median)
      if [ "$what" = envelopes ]; then
        awk -v p="$peer" -v r="$rate" -v base="$raw" \
          'BEGIN {printf "   envelopes %-8s %9.0f msg/s   %.2fx raw\n", p, r, r / base}'
      else
        awk -v p="$peer" -v r="$rate" -v base="$raw" \
          'BEGIN {printf "   literal   %-8s %9.1f MB/s    %.2fx raw\n", p, r / 1048576, r / base}'
      fi
    done
  done
}

imaplib_round() {
  imaplib_run envelopes
  imaplib_run literal
}

run_rounds imap_fetch_bench "$native" "$win32" "$work"
