#!/usr/bin/env bash
# Runs the engine's response-path fuzz target for SECONDS and fails on any
# finding (crash, sanitizer report, leak, time-out). Builds nothing.
#
#   fuzz/imap/run.sh BUILD_DIR SECONDS [LIBFUZZER_OPTIONS...]
#
# BUILD_DIR was configured with CC=clang CXX=clang++ -DWF_FUZZ=ON
# -DWF_SANITIZE=ON and built (ninja -C BUILD_DIR imap_fuzzers). The seeds
# in fuzz/imap/corpus/response are read, never written: new inputs go to
# BUILD_DIR/fuzz-work/imap_response, findings to
# BUILD_DIR/fuzz-findings/imap_response.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [LIBFUZZER_OPTIONS...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
exe="$build/fuzz/fuzz_imap_response"
if [ ! -x "$exe" ]; then
  echo "== imap_response: $exe is missing (build the imap_fuzzers target)" >&2
  exit 1
fi
work="$build/fuzz-work/imap_response"
findings="$build/fuzz-findings/imap_response"
log="$build/fuzz-imap_response.log"
mkdir -p "$work" "$findings"
echo "== imap_response: ${seconds}s"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$exe" "$work" "$here/corpus/response" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$@" >"$log" 2>&1
rc=$?
grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' "$log" | sed "s/^/   /"
if [ $rc -ne 0 ]; then
  echo "== imap_response: FINDING (exit $rc), see $log and $findings/" >&2
  tail -30 "$log" >&2
fi
exit $rc
