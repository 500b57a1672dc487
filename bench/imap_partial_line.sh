#!/usr/bin/env bash
# The CPU cost of a long line that arrives slowly, read by the monitor and
# read by a command (bench/imap_partial_line_bench.cpp): the two figures
# should be about the same. No server needed: the program forks its own
# peer. Native only.
#
#   bench/imap_partial_line.sh [NATIVE_BUILD [MEGABYTES [PIECE_BYTES [PAUSE_MS]]]]
#
# NATIVE_BUILD defaults to build/native; the engine's libraries are built
# there and the program is compiled next to them.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=$(cd "${1:-$top/build/native}" && pwd)
shift || true

# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/wf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
build_bench "$native" g++ "$top/bench/imap_partial_line_bench.cpp" "$work/imap_partial_line_bench" -lpthread
"$work/imap_partial_line_bench" "$@"
