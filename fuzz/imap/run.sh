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
# shellcheck source=fuzz/fuzz_run_common.sh
. "$here/../fuzz_run_common.sh"
fuzz_parse_args "$0 BUILD_DIR SECONDS [LIBFUZZER_OPTIONS...]" "$@"
fuzz_run imap_response "$here/corpus/response" 16384 imap_fuzzers "${fuzz_rest[@]}"
exit $?
