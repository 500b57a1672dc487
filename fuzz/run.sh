#!/usr/bin/env bash
# Runs fuzz targets of a build for SECONDS each, one after the other, and
# fails on any finding (crash, sanitizer report, leak, time-out, or a
# temporary file or directory left behind). Builds nothing.
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...] [-- LIBFUZZER_OPTIONS...]
#
# BUILD_DIR was configured with CC=clang CXX=clang++ -DWF_FUZZ=ON
# -DWF_SANITIZE=ON and built (ninja -C BUILD_DIR fuzzers). TARGETs are
# names without the fuzz_ prefix (default: all). The seed corpora in
# fuzz/corpus/NAME/ are read, never written: new inputs go to a work
# corpus BUILD_DIR/fuzz-work/NAME, findings to BUILD_DIR/fuzz-findings/NAME,
# the output to BUILD_DIR/fuzz-NAME.log.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...] [-- LIBFUZZER_OPTIONS...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  targets+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
options=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(header_value_trim header_value_line_breaks header_block base64_file qp_file
           uu_file binhex extract_message imap_response)
fi

# Inputs longer than a few chunks add nothing but time.
max_len_for() {
  case $1 in
    header_block|extract_message|imap_response) echo 16384 ;;
    base64_file|qp_file|uu_file|binhex) echo 9000 ;;
    *) echo 4096 ;;
  esac
}

# One libFuzzer run of fuzz_NAME; returns its exit code, 1 when the
# target is not built.
run_one() {
  local name=$1
  local exe="$build/fuzz/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "== $name: $exe is missing (build the fuzzers target)" >&2
    return 1
  fi
  local work="$build/fuzz-work/$name"
  local findings="$build/fuzz-findings/$name"
  local log="$build/fuzz-$name.log"
  local rc
  mkdir -p "$work" "$findings"
  echo "== $name: ${seconds}s"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$exe" "$work" "$here/corpus/$name" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -max_len="$(max_len_for "$name")" -print_final_stats=1 \
      -artifact_prefix="$findings/" "${options[@]}" >"$log" 2>&1
  rc=$?
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' "$log" | sed "s/^/   /"
  if [ $rc -ne 0 ]; then
    echo "== $name: FINDING (exit $rc), see $log and $findings/" >&2
    tail -30 "$log" >&2
  fi
  return $rc
}

failed=0
for t in "${targets[@]}"; do
  # A private temporary directory: the code's own scratch files land
  # there, and any left behind are a finding.
  tmp="$build/fuzz-tmp/$t"
  rm -rf "$tmp"
  mkdir -p "$tmp"
  if ! TMPDIR="$tmp" run_one "$t"; then
    failed=1
    continue
  fi
  # Directories too: the scratch directory itself is gone at a clean exit.
  left=$(find "$tmp" -mindepth 1 | head -5)
  if [ -n "$left" ]; then
    echo "== $t: left in the temporary directory: $left" >&2
    failed=1
  fi
done
exit $failed
