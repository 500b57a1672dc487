#!/usr/bin/env bash
# FETCH throughput against one private Dovecot, peers side by side in each
# round:
#   envelopes  FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS) of a
#              mailbox of MESSAGES plain messages (ASCII headers, two To
#              addresses): raw receive (the response received and its lines
#              counted), the engine (ImapFetch, the FETCH parser and the
#              fetch callback reading each record), Python's imaplib
#              (receive and split only)
#   real       the same FETCH of the realistic mailbox of MESSAGES messages
#              (bench/make_messages.py --mailbox): encoded words, base64 and
#              quoted-printable, in subjects and display names in UTF-8,
#              ISO-8859-1, ISO-2022-JP and Shift_JIS, 1-5 To and some Cc
#              addresses, nested multiparts and attached messages
#   real-q     the realistic mailbox with every base64 word written as a
#              quoted-printable word of the same bytes (the same decoded
#              envelopes without one base64 word)
#   literal    FETCH n RFC822 of one message of about 20 MB: raw receive,
#              the engine (into the EnvelopeRecord), imaplib. The driver
#              fetches it WF_BENCH_LITERAL_FETCHES times (default 3) over
#              one connection and reports all but the first ("literal-first",
#              which also pays for faulting in a fresh buffer), so the
#              figure is a client's steady state of downloads one after
#              another; with the variable at 1 it is the first fetch alone
# Natively all three; the Windows build (engine and raw) under Wine.
# Prints medians of ROUNDS rounds and each peer's ratio to raw, and the
# cost of one base64 word: the engine's time on real less its time on
# real-q, per base64 word of the envelopes, and the same from
# DecodeHeaderString alone (mime_bench header on the mailbox's encoded
# values in both forms).
#
#   bench/imap_fetch.sh [NATIVE_BUILD [WIN32_BUILD]]
#
# Defaults: build/cmd-native and build/cmd-win32 (skipped when not
# configured). The drivers are the CMake targets imap_fetch_bench and
# mime_bench (-DWF_BENCH=ON): ninja builds them there, with the engine's
# libraries, before the rounds (bench/build_drivers.sh). Environment:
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
real="Bench Real"
real_q="Bench Real Q"
big="Bench Literal"

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== preparing $messages plain and 2 x $messages realistic messages and a ${literal_mb} MB one"
python3 "$top/bench/make_messages.py" --mailbox "$messages" "$work/mail"
python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" "$big" "$messages" "$literal_mb" \
  "$real" "$real_q" "$work/mail" >"$work/words.txt" <<'PY'
import imaplib, os, re, sys
host, port, user, password, box, big, messages, literal_mb, real, real_q, mail = sys.argv[1:12]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
for name in (box, big, real, real_q):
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
for name, form in ((real, "b"), (real_q, "q")):
    folder = os.path.join(mail, form)
    for i, file in enumerate(sorted(os.listdir(folder))):
        with open(os.path.join(folder, file), "rb") as f:
            m.append('"%s"' % name, "(\\Seen)" if i % 3 == 0 else None, None, f.read())
line = ("x" * 76 + "\r\n").encode()
body = line * (int(literal_mb) * 1024 * 1024 // len(line))
m.append('"%s"' % big, None, None, b"Subject: big\r\n\r\n" + body)
# The encoded words as the envelopes carry them (the server repeats From
# as Sender and Reply-To).
words = {}
for name in (real, real_q):
    m.select('"%s"' % name, readonly=True)
    typ, data = m.fetch("1:*", "(ENVELOPE)")
    raw = b"".join(part if isinstance(part, bytes) else b"".join(part) for part in data)
    words[name] = (len(re.findall(rb"=\?[^?\s]+\?[Bb]\?", raw)), len(re.findall(rb"=\?[^?\s]+\?[Qq]\?", raw)))
m.logout()
print(words[real][0], words[real][1], words[real_q][0], words[real_q][1])
PY
read -r b_words q_words q_box_b_words q_box_q_words <"$work/words.txt"
echo "   $real: $b_words base64 and $q_words quoted-printable words in its envelopes;" \
  "$real_q: $q_box_b_words and $q_box_q_words"

imaplib_run() {  # what [MAILBOX]
  python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$1" "${2:-$box}" "$big" <<'PY'
import imaplib, sys, time
host, port, user, password, what, box, big = sys.argv[1:8]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
if what != "literal":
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
# of the three mailboxes and literal. The driver names every envelope FETCH
# "envelopes"; the realistic ones are renamed for the report.
bench_round() {
  local program=$1 peer
  shift
  for peer in raw engine; do
    "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" envelopes 0 $peer
    "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$real" envelopes 0 $peer |
      sed 's/^\([a-z]*\) envelopes /\1 real /'
    "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$real_q" envelopes 0 $peer |
      sed 's/^\([a-z]*\) envelopes /\1 real-q /'
  done
  "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$big" literal 1 raw
  "$@" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$big" literal 1 engine
}

# The median of field 4 (seconds) of PEER's WHAT lines in FILE.
median_seconds() { awk -v p="$2" -v w="$3" '$1==p && $2==w {print $4}' "$1" | median; }

# report LABEL FILE: "<peer> <what> <count> <seconds>" lines.
report() {
  local label=$1 file=$2 what peer rate raw real_s real_q_s
  echo "== $label: medians of $rounds rounds"
  for what in envelopes real real-q literal; do
    raw=$(awk -v w="$what" '$1=="raw" && $2==w {print $3 / $4}' "$file" | median)
    for peer in raw engine imaplib; do
      grep -q "^$peer $what " "$file" || continue
      rate=$(awk -v p="$peer" -v w="$what" '$1==p && $2==w {print $3 / $4}' "$file" | median)
      if [ "$what" = literal ]; then
        awk -v p="$peer" -v r="$rate" -v base="$raw" \
          'BEGIN {printf "   literal   %-8s %9.1f MB/s    %.2fx raw\n", p, r / 1048576, r / base}'
      else
        awk -v p="$peer" -v r="$rate" -v base="$raw" -v w="$what" \
          'BEGIN {printf "   %-9s %-8s %9.0f msg/s   %.2fx raw\n", w, p, r, r / base}'
      fi
    done
  done
  real_s=$(median_seconds "$file" engine real)
  real_q_s=$(median_seconds "$file" engine real-q)
  awk -v a="$real_s" -v b="$real_q_s" -v n="$((b_words - q_box_b_words))" \
    'BEGIN {printf "   base64 word in the engine: %.1f us (real %.3f s less real-q %.3f s, over %d words)\n",
            (a - b) * 1e6 / n, a, b, n}'
}

imaplib_round() {
  imaplib_run envelopes
  imaplib_run envelopes "$real" | sed 's/^imaplib envelopes /imaplib real /'
  imaplib_run envelopes "$real_q" | sed 's/^imaplib envelopes /imaplib real-q /'
  imaplib_run literal
}

# word_cost LABEL PROGRAM [RUNNER...] (paths for PROGRAM through PATHS):
# DecodeHeaderString on the mailbox's encoded values, base64 form against
# the quoted-printable form, per base64 word.
word_cost() {
  local label=$1 program=$2 b q words
  shift 2
  field() { awk -F= -v k="$1" '$1==k {print $2}' | tr -d '\r'; }
  "$@" "$program" header "$(path_for "$work/mail/q-values.txt")" 1 >/dev/null  # warm
  b=$("$@" "$program" header "$(path_for "$work/mail/b-values.txt")" 5 | field seconds)
  q=$("$@" "$program" header "$(path_for "$work/mail/q-values.txt")" 5 | field seconds)
  words=$(grep -oiE '=\?[^? ]+\?B\?' "$work/mail/b-values.txt" | wc -l)
  awk -v l="$label" -v b="$b" -v q="$q" -v n="$words" \
    'BEGIN {printf "   base64 word in DecodeHeaderString (%s): %.1f us (%.3f s less %.3f s, over %d words)\n",
            l, (b - q) * 1e6 / n, b, q, n}'
}

run_rounds imap_fetch_bench "$native" "$win32" "$work"

echo "== the base64 word alone"
bench_build_drivers "$native" native mime_bench
path_for() { echo "$1"; }
word_cost native "$(bench_driver "$native" mime_bench)"
if [ -f "$win32/build.ninja" ]; then
  win32=$(cd "$win32" && pwd)
  bench_build_drivers "$win32" win32 mime_bench
  path_for() { local p=$1; echo "Z:${p//\//\\}"; }
  word_cost "under Wine" "$(bench_driver "$win32" mime_bench)" "$top/tools/wine-run" --prefix "$win32/wineprefix"
fi
