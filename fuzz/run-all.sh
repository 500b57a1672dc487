#!/usr/bin/env bash
# Runs every MIME fuzz target of a build for SECONDS each, one after the
# other, and fails on any finding (crash, sanitizer report, leak, time-out,
# or a temporary file left behind). Builds nothing.
#
#   fuzz/run-all.sh BUILD_DIR SECONDS [TARGET...]
#
# BUILD_DIR was configured with CC=clang CXX=clang++ -DWF_FUZZ=ON
# -DWF_SANITIZE=ON and built (ninja -C BUILD_DIR mime_fuzzers). TARGETs are
# names without the fuzz_ prefix (default: all). The seed corpora in
# fuzz/corpus/ are read, never written: new inputs go to a work corpus
# under BUILD_DIR/fuzz-work/, findings to BUILD_DIR/fuzz-findings/.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(header_value_trim header_value_line_breaks header_block base64_file qp_file uu_file binhex extract_message)
fi

# Inputs longer than a few chunks add nothing but time.
max_len_for() {
  case $1 in
    header_block|extract_message) echo 16384 ;;
    base64_file|qp_file|uu_file|binhex) echo 9000 ;;
    *) echo 4096 ;;
  esac
}

failed=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "== $t: $exe is missing (build the mime_fuzzers target)" >&2
    failed=1
    continue
  fi
  work="$build/fuzz-work/$t"
  findings="$build/fuzz-findings/$t"
  # A private temporary directory: the code's own scratch files land
  # there, and any left behind are a finding.
  tmp="$build/fuzz-tmp/$t"
  rm -rf "$tmp"
  mkdir -p "$work" "$findings" "$tmp"
  log="$build/fuzz-$t.log"
  echo "== $t: ${seconds}s"
  TMPDIR="$tmp" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$exe" "$work" "$here/corpus/$t" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -max_len="$(max_len_for "$t")" -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$log" 2>&1
  rc=$?
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | sed "s/^/   /"
  left=$(find "$tmp" -type f | head -5)
  if [ $rc -ne 0 ]; then
    echo "== $t: FINDING (exit $rc), see $log and $findings/" >&2
    tail -30 "$log" >&2
    failed=1
  elif [ -n "$left" ]; then
    echo "== $t: files left in the temporary directory: $left" >&2
    failed=1
  fi
done
exit $failed
