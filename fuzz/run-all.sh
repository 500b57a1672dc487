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
# shellcheck source=fuzz/fuzz_run_common.sh
. "$here/fuzz_run_common.sh"
fuzz_parse_args "$0 BUILD_DIR SECONDS [TARGET...]" "$@"
targets=("${fuzz_rest[@]}")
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
  # A private temporary directory: the code's own scratch files land
  # there, and any left behind are a finding.
  tmp="$build/fuzz-tmp/$t"
  rm -rf "$tmp"
  mkdir -p "$tmp"
  if ! TMPDIR="$tmp" fuzz_run "$t" "$here/corpus/$t" "$(max_len_for "$t")" mime_fuzzers; then
    failed=1
    continue
  fi
  left=$(find "$tmp" -type f | head -5)
  if [ -n "$left" ]; then
    echo "== $t: files left in the temporary directory: $left" >&2
    failed=1
  fi
done
exit $failed
