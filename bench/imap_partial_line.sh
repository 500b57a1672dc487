#!/usr/bin/env bash
# The CPU cost of a long line that arrives slowly, read by the monitor and
# read by a command (bench/imap_partial_line_bench.cpp): the two figures
# should be about the same. No server needed: the program forks its own
# peer. Native only.
#
#   bench/imap_partial_line.sh [NATIVE_BUILD [MEGABYTES [PIECE_BYTES [PAUSE_MS]]]]
#
# NATIVE_BUILD defaults to build/native; the driver (a CMake target of
# -DWF_BENCH=ON) is built there with ninja first (bench/build_drivers.sh).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "${1:-$top/build/native}"
native=$(cd "${1:-$top/build/native}" && pwd)
shift || true

# shellcheck source=bench/build_drivers.sh
. "$top/bench/build_drivers.sh"

bench_build_drivers "$native" native imap_partial_line_bench
"$(bench_driver "$native" imap_partial_line_bench)" "$@"
