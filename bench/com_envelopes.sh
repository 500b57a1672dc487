#!/usr/bin/env bash
# DownloadEnvelopes of a mailbox of MESSAGES messages under Wine, peers
# side by side in each round against one private Dovecot:
#   raw        the FETCH's response received and its lines counted
#              (imap_fetch_bench)
#   engine     ImapFetch with a fetch callback that reads each record
#              (imap_fetch_bench)
#   com        DownloadEnvelopes through COM, no sink (com_envelopes_bench)
#   com-sink   the same with a C++ sink connected: a Status event (101, n,
#              0) per envelope reaches it, and (101, 0, 0) at the end
#   send       a bare cross-thread SendMessage to a pumping thread
#   vbs-*      DownloadEnvelopes from VBScript, and a For Each over the
#              envelopes reading every property (cscript)
# Prints the medians of ROUNDS rounds, the ratios against the targets
#   com rate           >= 0.5 x the engine's rate under Wine
#   (com-sink - com) per envelope <= 1.2 x one send
# and the private memory after the first download and after a refill.
#
#   bench/com_envelopes.sh [WIN32_BUILD]
#
# WIN32_BUILD defaults to build/cmd-win32 (configured when it is not).
# Environment: WF_BENCH_ROUNDS (default 3), WF_BENCH_MESSAGES (default
# 10000).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_HOST:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
mkdir -p "${1:-$top/build/cmd-win32}"
win32=$(cd "${1:-$top/build/cmd-win32}" && pwd)
rounds=${WF_BENCH_ROUNDS:-3}
messages=${WF_BENCH_MESSAGES:-10000}
# The second test user's mail is the one tests may change.
user=$WF_IMAP_USER2
password=$WF_IMAP_PASSWORD2
box="Bench COM Envelopes"

# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== preparing $messages messages"
python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" "$messages" <<'PY'
import imaplib, sys
host, port, user, password, box, messages = sys.argv[1:7]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
m.delete('"%s"' % box)
m.create('"%s"' % box)
for i in range(int(messages)):
    text = ("Return-Path: <sender%d@example.com>\r\n"
            "From: Sender Number %d <sender%d@example.com>\r\n"
            "To: Bench Reader <reader@example.org>, Second Reader <second@example.org>\r\n"
            "Cc: Team List <team@lists.example.org>\r\n"
            "Reply-To: Replies <replies@example.com>\r\n"
            "Subject: Re: Quarterly figures, draft %d for review\r\n"
            "Date: Tue, 04 Mar 2025 10:%02d:%02d +0000\r\n"
            "Message-ID: <bench-com-%d@example.com>\r\n"
            "In-Reply-To: <bench-com-%d@example.com>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n"
            "\r\n"
            "The figures for draft %d are attached to the thread.\r\n") % (
                i, i, i, i, (i // 60) % 60, i % 60, i, max(i - 1, 0), i)
    m.append('"%s"' % box, "(\\Seen)" if i % 3 else None, None, text.encode())
m.logout()
PY

bench_build_drivers "$win32" win32 imap_fetch_bench com_envelopes_bench wfimap4
fetch=$(bench_driver "$win32" imap_fetch_bench)
com=$(bench_driver "$win32" com_envelopes_bench)
run() { "$top/tools/wine-run" --prefix "$win32/wineprefix" "$@"; }
dll=$(find "$win32/src/automation" -name wfimap4.dll -print -quit)
run 'C:\windows\syswow64\regsvr32.exe' /s "Z:${dll//\//\\}"
vbs="Z:${top//\//\\}\\bench\\com_envelopes.vbs"

args=("$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box")
for ((r = 1; r <= rounds; r++)); do
  run "$fetch" "${args[@]}" envelopes 0 raw || true
  run "$fetch" "${args[@]}" envelopes 0 engine || true
  run "$com" "${args[@]}" com || true
  run "$com" "${args[@]}" com-sink || true
  run "$com" - - - - - send "$messages" || true
  run 'C:\windows\syswow64\cscript.exe' //nologo "$vbs" "${args[@]}" || true
done | tr -d '\r' >"$work/wine.txt"

# seconds_of PEER: the median seconds of its "PEER envelopes|messages N S" lines.
seconds_of() {
  local values
  values=$(awk -v p="$1" '$1==p && ($2=="envelopes" || $2=="messages"){print $4}' "$work/wine.txt")
  if [ -n "$values" ]; then echo "$values" | median; fi
}
count_of() { awk -v p="$1" '$1==p && ($2=="envelopes" || $2=="messages"){print $3; exit}' "$work/wine.txt"; }
memory_of() { # PEER FIELD(3..6): median bytes
  awk -v p="$1" -v f="$2" '$1==p && $2=="memory"{print $f}' "$work/wine.txt" | median
}

echo "== under Wine: $messages envelopes, median of $rounds rounds"
declare -A s
for peer in raw engine com com-sink send vbs-download vbs-foreach; do
  s[$peer]=$(seconds_of "$peer")
  if [ -n "${s[$peer]}" ]; then
    n=$(count_of "$peer")
    awk -v p="$peer" -v n="$n" -v t="${s[$peer]}" \
      'BEGIN {printf "   %-13s %8.3f s  %7d items  %10.0f per second  %8.2f us each\n", p, t, n, n / t, t * 1e6 / n}'
  else
    printf '   %-13s not measured\n' "$peer"
  fi
done

verdict() { awk -v v="$1" -v t="$2" -v op="$3" 'BEGIN {ok = (op == ">=") ? v >= t : v <= t; print ok ? "meets the target" : "MISSES the target"}'; }
echo "== against the targets"
if [ -n "${s[com]}" ] && [ -n "${s[engine]}" ]; then
  ratio=$(awk -v c="${s[com]}" -v e="${s[engine]}" 'BEGIN {printf "%.2f", e / c}')
  echo "   com rate / engine rate = $ratio (target >= 0.5): $(verdict "$ratio" 0.5 '>=')"
  raw_ratio=$(awk -v c="${s[com]}" -v r="${s[raw]:-0}" 'BEGIN {printf "%.2f", (r > 0) ? r / c : 0}')
  echo "   com rate / raw receive rate = $raw_ratio"
fi
if [ -n "${s[com-sink]}" ] && [ -n "${s[com]}" ] && [ -n "${s[send]}" ]; then
  n=$(count_of com)
  added=$(awk -v a="${s[com-sink]}" -v b="${s[com]}" -v n="$n" 'BEGIN {printf "%.2f", (a - b) * 1e6 / n}')
  hop=$(awk -v t="${s[send]}" -v n="$(count_of send)" 'BEGIN {printf "%.2f", t * 1e6 / n}')
  ratio=$(awk -v a="$added" -v h="$hop" 'BEGIN {printf "%.2f", a / h}')
  echo "   sink's added cost per envelope $added us / one bare SendMessage $hop us = $ratio (target <= 1.2): $(verdict "$ratio" 1.2 '<=')"
fi
for peer in com com-sink; do
  if awk -v p="$peer" '$1==p && $2=="memory"{found=1} END {exit !found}' "$work/wine.txt"; then
    awk -v p="$peer" -v a="$(memory_of "$peer" 3)" -v b="$(memory_of "$peer" 4)" -v c="$(memory_of "$peer" 5)" \
      -v d="$(memory_of "$peer" 6)" -v n="$messages" 'BEGIN {
        printf "   %-9s private memory per %d envelopes: %.1f MB after the download (peak %.1f MB), %.1f MB after a refill (peak %.1f MB)\n",
               p, n, a / 1048576, b / 1048576, c / 1048576, d / 1048576 }'
  fi
done
