#!/usr/bin/env bash
# TLS through the secure-channel add-on, under Wine, against one private
# Dovecot, in one run per round (bench/tls_bench.cpp): handshake time and
# NOOP round trips over TLS against plain TCP through the engine (and a bare
# SSPI loop against a raw socket: what TLS itself costs a round trip), and a
# large RFC822 literal over TLS through the engine against plain TCP and
# against a bare SSPI read loop of the same bytes; and Connect and NOOP
# through COM, as a client calls them, over TLS (the add-on set as SSL)
# against plain (bench/com_tls_bench.cpp). Prints the medians of ROUNDS
# rounds and the ratios.
#
#   bench/tls.sh [WIN32_BUILD]
#
# Default build/win32; the drivers are the CMake targets tls_bench and
# com_tls_bench (-DWF_BENCH=ON), built there first with both DLLs, which
# are registered in the tree's prefix. The fixture's test CA is trusted in
# the tree's prefix for the run and taken out again. Environment:
# WF_BENCH_ROUNDS (default 5), WF_BENCH_LITERAL_MB (default 28).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_TLS_PORT:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"
win32=${1:-$top/build/win32}
rounds=${WF_BENCH_ROUNDS:-5}
literal_mb=${WF_BENCH_LITERAL_MB:-28}
user=$WF_IMAP_USER2
password=$WF_IMAP_PASSWORD2
big="Bench TLS Literal"

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
prefix=
# shellcheck disable=SC2317  # the trap calls it
cleanup() {
  if [ -n "$prefix" ]; then
    "$top/tools/wine-run" --prefix "$prefix" "$trust" remove "Z:$WF_IMAP_TLS_CA_DER" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== preparing a ${literal_mb} MB message"
python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$big" "$literal_mb" <<'PY'
import imaplib, sys
host, port, user, password, big, literal_mb = sys.argv[1:7]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
m.delete('"%s"' % big)
m.create('"%s"' % big)
# A mail-like body: a text part and a base64 attachment of 76-column lines.
head = (b"From: Sender <sender@example.com>\r\nTo: Reader <reader@example.org>\r\n"
        b"Subject: Quarterly figures\r\nMIME-Version: 1.0\r\n"
        b"Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
        b"Content-Type: text/plain\r\n\r\nThe figures are attached.\r\n--b1\r\n"
        b"Content-Type: application/octet-stream; name=\"figures.bin\"\r\n"
        b"Content-Transfer-Encoding: base64\r\n\r\n")
line = b"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\r\n"
body = line * (int(literal_mb) * 1024 * 1024 // len(line))
m.append('"%s"' % big, None, None, head + body + b"--b1--\r\n")
m.logout()
PY

bench_build_drivers "$win32" win32 tls_bench com_tls_bench wftrustca wfimap4 wfsecure
win32=$(cd "$win32" && pwd)
program=$(bench_driver "$win32" tls_bench)
com_program=$(bench_driver "$win32" com_tls_bench)
trust=$win32/tools/wftrustca/wftrustca.exe
for name in wfimap4.dll wfsecure.dll; do
  dll=$(find "$win32/src" -name "$name" -print -quit)
  "$top/tools/wine-run" --prefix "$win32/wineprefix" 'C:\windows\syswow64\regsvr32.exe' /s "Z:${dll//\//\\}"
done
"$top/tools/wine-run" --prefix "$win32/wineprefix" "$trust" add "Z:$WF_IMAP_TLS_CA_DER"
prefix=$win32/wineprefix

for ((r = 1; r <= rounds; r++)); do
  "$top/tools/wine-run" --prefix "$prefix" "$program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$WF_IMAP_TLS_PORT" \
    "$user" "$password" "$big"
  "$top/tools/wine-run" --prefix "$prefix" "$com_program" "$WF_IMAP_HOST" "$WF_IMAP_PORT" \
    "$WF_IMAP_TLS_HOST" "$WF_IMAP_TLS_PORT" "$user" "$password" || true
done | tr -d '\r' >"$work/wine.txt"
grep unavailable "$work/wine.txt" | sort -u || true

value() {  # PEER WHAT FIELD(rate|per)
  awk -v p="$1" -v w="$2" -v f="$3" '$1==p && $2==w {print (f=="rate") ? $3 / $4 : $4 / $3}' "$work/wine.txt" | median
}
echo "== Windows build under Wine: medians of $rounds rounds"
hs_tls=$(value tls handshake per) hs_plain=$(value plain handshake per)
noop_tls=$(value tls noop per) noop_plain=$(value plain noop per) noop_sspi=$(value sspi noop per) noop_raw=$(value raw noop per)
lit_tls=$(value tls literal rate) lit_plain=$(value plain literal rate) lit_sspi=$(value sspi literal rate)
awk -v t="$hs_tls" -v p="$hs_plain" 'BEGIN {printf "   connect   tls %8.2f ms   plain %8.2f ms\n", t * 1000, p * 1000}'
awk -v t="$noop_tls" -v p="$noop_plain" -v s="$noop_sspi" -v r="$noop_raw" \
  'BEGIN {printf "   noop      tls %8.1f us   plain %8.1f us   bare SSPI %8.1f us   raw socket %8.1f us\n", t * 1e6, p * 1e6, s * 1e6, r * 1e6;
          printf "             tls/plain %.2f (target at most 1.3)   tls-plain %.1f us   bare SSPI-raw %.1f us\n", t / p, (t - p) * 1e6, (s - r) * 1e6}'
awk -v t="$lit_tls" -v p="$lit_plain" -v s="$lit_sspi" \
  'BEGIN {printf "   literal   tls %8.1f MB/s   plain %8.1f MB/s   bare SSPI %8.1f MB/s\n", t / 1048576, p / 1048576, s / 1048576;
          printf "             tls/bare SSPI %.2f (target at least 0.8)   tls/plain %.2f\n", t / s, t / p}'
hs_com_tls=$(value com-tls handshake per) hs_com_plain=$(value com-plain handshake per)
noop_com_tls=$(value com-tls noop per) noop_com_plain=$(value com-plain noop per)
if grep -q '^com-tls noop' "$work/wine.txt" && grep -q '^com-plain noop' "$work/wine.txt"; then
  awk -v t="$hs_com_tls" -v p="$hs_com_plain" -v nt="$noop_com_tls" -v np="$noop_com_plain" \
    'BEGIN {printf "   through COM: Connect   tls %8.2f ms   plain %8.2f ms\n", t * 1000, p * 1000;
            printf "   through COM: NOOP      tls %8.1f us   plain %8.1f us   tls/plain %.2f (target at most 1.3)\n", nt * 1e6, np * 1e6, nt / np}'
fi
