#!/usr/bin/env bash
# Runs a command with a private Dovecot fixture up.
#
#   with-dovecot.sh CMD [ARGS...]
#
# Starts tools/dovecot-fixture.sh in a fresh temporary directory, exports
# its WF_IMAP_* variables and WF_REQUIRE_DOVECOT=1 (so tests that need the
# server fail rather than skip), runs CMD and exits with CMD's exit code.
# The fixture is stopped and its directory removed however this script
# ends: CMD's exit, a failure, Ctrl-C or SIGTERM. Each call gets its own
# instance and port, so several may run at once.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixture=$here/dovecot-fixture.sh

if [ $# -eq 0 ]; then
  echo "usage: with-dovecot.sh CMD [ARGS...]" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/wf-dovecot.XXXXXX") || exit 1
child=

# shellcheck disable=SC2317  # the traps below call these
cleanup() {
  # Stopping takes a second or so; let nothing interrupt it halfway.
  trap - EXIT
  trap '' INT TERM
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    kill -KILL "$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  "$fixture" stop "$dir"
  rm -rf "$dir"
}

# On a signal, pass it on to CMD and let it finish before cleaning up; a
# second signal kills CMD outright.
# shellcheck disable=SC2317
on_signal() {
  local sig=$1 code=$2
  trap '[ -n "$child" ] && kill -KILL "$child" 2>/dev/null' INT TERM
  if [ -n "$child" ]; then
    kill -s "$sig" "$child" 2>/dev/null
    while kill -0 "$child" 2>/dev/null; do wait "$child" 2>/dev/null; done
  fi
  exit "$code"
}

trap cleanup EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM

"$fixture" start "$dir" || exit 1
# shellcheck disable=SC1091
. "$dir/env" || exit 1
export WF_REQUIRE_DOVECOT=1

# CMD runs in the background so that a signal reaches the traps at once
# rather than when CMD is done. A background job would otherwise ignore
# SIGINT and read /dev/null; env restores the signal, <&0 keeps stdin.
# shellcheck disable=SC2054  # the comma is env's list syntax
runner=(env --default-signal=INT,QUIT)
env --default-signal=INT true 2>/dev/null || runner=(env)
"${runner[@]}" "$@" <&0 &
child=$!
wait "$child"
rc=$?
child=
exit "$rc"
