#!/usr/bin/env bash
# The demo: builds the DLL, the secure-channel add-on and the C++ sample
# client wfmail, registers both DLLs in the build tree's private Wine
# prefix, starts a local Dovecot seeded with sample mail and runs the
# samples against it: the VBScript samples (samples/*.vbs; tls_*.vbs over
# the fixture's implicit TLS, with its test CA trusted in that prefix for
# the length of the demo), then wfmail listing the mailboxes and the
# INBOX's messages, downloading the corpus user's 5 MiB message with a
# progress bar, showing a message's body structure, and watching INBOX
# while the demo delivers a new message to it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
dir="$top/build/win32"

if [ "${1:-}" != --against-dovecot ]; then
  "$top/tools/bootstrap.sh"
  if [ ! -f "$dir/build.ninja" ]; then
    mkdir -p build
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" >"build/win32.configure.log" 2>&1 \
      || { cat build/win32.configure.log; exit 1; }
  fi
  echo "== building wfimap4.dll, wfsecure.dll, wfmail.exe and wftrustca.exe"
  ninja -C "$dir" wfimap4 wfsecure wfmail wftrustca >"build/win32.demo-build.log" 2>&1 ||
    { tail -40 build/win32.demo-build.log; exit 1; }
  for name in wfimap4.dll wfsecure.dll; do
    dll=$(find "$dir" -name "$name" -print -quit)
    echo "== registering $name in $dir/wineprefix"
    "$top/tools/wine-run" --prefix "$dir/wineprefix" 'C:\windows\syswow64\regsvr32.exe' /s "Z:${dll//\//\\}"
  done
  exec "$top/tools/with-dovecot.sh" "$0" --against-dovecot
fi

# From here on the local Dovecot runs; tools/with-dovecot.sh has set the
# WF_IMAP_* variables.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
run() { "$top/tools/wine-run" --prefix "$dir/wineprefix" "$@"; }

# Runs a Windows program with its output shown as it comes: Wine writes
# into a file (not a pipe, which would keep a reader waiting for the
# wineserver; see tools/wine-run) and tail follows the file until the
# program has ended.
# Variables set on the call reach the program (bash exports them to what
# a function runs).
run_live() {
  local out pid rc=0
  out=$(mktemp "${TMPDIR:-/tmp}/wf-demo.XXXXXX")
  (
    export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    exec wine "$@" >"$out" 2>&1 </dev/null
  ) &
  pid=$!
  tail -s 0.1 -n +1 -f --pid="$pid" "$out"
  wait "$pid" || rc=$?
  rm -f "$out"
  return "$rc"
}

# Delivers a new message to the demo user's INBOX, the way a mail server's
# local delivery would.
deliver_message() {
  printf '%s\r\n' \
    "Date: $(date -R)" \
    "From: Demo Sender <sender@example.org>" \
    "To: $WF_IMAP_USER@example.org" \
    "Subject: Delivered while wfmail watches" \
    "Message-ID: <demo.$$.$(date +%s)@example.org>" \
    "MIME-Version: 1.0" \
    "Content-Type: text/plain; charset=us-ascii" \
    "" \
    "This message arrived during the demo." |
    doveadm -c "$WF_DOVECOT_DIR/dovecot.conf" save -u "$WF_IMAP_USER" -m INBOX
}

# The fixture's test CA is trusted in the demo's prefix only while the
# demo runs (its current-user Root store), and taken out again on every
# way out.
trust_ca() { run "$dir/tools/wftrustca/wftrustca.exe" "$1" "$(windows_path "$WF_IMAP_TLS_CA_DER")"; }
untrust_ca() { trust_ca remove >/dev/null || echo "   (the test CA could not be taken out of $dir/wineprefix)"; }
trap untrust_ca EXIT
trap 'exit 130' INT TERM
trust_ca add >/dev/null

log="$dir/demo-log.txt"
rm -f "$log"
# Where download.vbs saves the attachments it downloads.
vbs_saved="$dir/demo-vbs-attachments"
rm -rf "$vbs_saved"
export WF_SAVE_DIR
WF_SAVE_DIR=$(windows_path "$vbs_saved")
echo "== local Dovecot on $WF_IMAP_HOST:$WF_IMAP_PORT, TLS on $WF_IMAP_TLS_HOST:$WF_IMAP_TLS_PORT (user $WF_IMAP_USER)"
for s in "$top"/samples/*.vbs; do
  echo "== $(basename "$s")"
  host=$WF_IMAP_HOST port=$WF_IMAP_PORT
  case $(basename "$s") in tls_*) host=$WF_IMAP_TLS_HOST port=$WF_IMAP_TLS_PORT ;; esac
  run 'C:\windows\syswow64\cscript.exe' //nologo "$(windows_path "$s")" \
    "$host" "$port" "$(windows_path "$log")" "$WF_IMAP_USER" "$WF_IMAP_PASSWORD" ||
    { rc=$?; echo "   ($(basename "$s") ended with exit code $rc)"; }
  if [ "$(basename "$s")" = download.vbs ] && [ -d "$vbs_saved" ]; then ls -l "$vbs_saved" | sed 's/^/   /'; fi
done

# The mailboxes over TLS, the envelopes plain.
for command in "mailboxes --tls $WF_IMAP_TLS_HOST $WF_IMAP_TLS_PORT" envelopes; do
  echo "== wfmail $command"
  # shellcheck disable=SC2086 # the command and its arguments, split on purpose
  run "$dir/samples/wfmail/wfmail.exe" $command --log "$(windows_path "$log")" ||
    { rc=$?; echo "   (wfmail $command ended with exit code $rc)"; }
done

# The corpus user's INBOX ends with a message whose 5 MiB attachment
# arrives in many reads: the progress bar is drawn as they come. Its user
# and password reach wfmail through the environment, as the others do.
large=17
echo "== wfmail download (user $WF_IMAP_CORPUS_USER, message $large with a 5 MiB attachment, saved)"
saved="$dir/demo-attachments"
rm -rf "$saved" && mkdir -p "$saved"
WF_IMAP_USER=$WF_IMAP_CORPUS_USER WF_IMAP_PASSWORD=$WF_IMAP_CORPUS_PASSWORD \
  run_live "$dir/samples/wfmail/wfmail.exe" download --message "$large" --save "$(windows_path "$saved")" \
  --log "$(windows_path "$log")" ||
  { rc=$?; echo "   (wfmail download ended with exit code $rc)"; }
ls -l "$saved" | sed 's/^/   /'

echo "== wfmail structure --message 2 (its body structure as a tree of parts)"
run "$dir/samples/wfmail/wfmail.exe" structure --message 2 --log "$(windows_path "$log")" ||
  { rc=$?; echo "   (wfmail structure ended with exit code $rc)"; }

echo "== wfmail watch (a new message is delivered to INBOX about 2 s in)"
(
  sleep 2.2
  if deliver_message; then echo "   demo: a new message was delivered to INBOX"; fi
) &
delivery=$!
# The host, port, user and password come from the environment.
run_live "$dir/samples/wfmail/wfmail.exe" watch --noops 4 --every 1000 --log "$(windows_path "$log")" ||
  { rc=$?; echo "   (wfmail ended with exit code $rc)"; }
wait "$delivery" || true

if [ -f "$log" ]; then
  echo "== the component's log file"
  tr -d "\r" <"$log"
fi
