# shellcheck shell=bash
# shellcheck disable=SC2154  # top and rounds are the sourcing script's
# Shared by bench/imap_noop.sh and bench/imap_fetch.sh (sourced), which set
# top (the repository) first.

# shellcheck source=bench/build_drivers.sh
. "$top/bench/build_drivers.sh"

# The median of the numbers on stdin, one per line.
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# report_latency FILE WHAT BASE PEER...: for each PEER with "<peer> <count>
# <what>s <us> us" lines in FILE, the median microseconds per WHAT and the
# ratio to BASE's median.
report_latency() {
  local file=$1 what=$2 base=$3 peer us base_us
  shift 3
  base_us=$(awk -v p="$base" '$1==p{print $4}' "$file" | median)
  for peer in "$@"; do
    grep -q "^$peer " "$file" || continue
    us=$(awk -v p="$peer" '$1==p{print $4}' "$file" | median)
    awk -v p="$peer" -v u="$us" -v b="$base_us" -v w="$what" -v n="$base" \
      'BEGIN {printf "   %-8s %8.1f us/%-6s %.2fx %s\n", p, u, w, u / b, n}'
  done
}

# run_rounds NAME NATIVE_BUILD WIN32_BUILD WORK_DIR: the driver NAME
# (bench/NAME.cpp, a CMake target of -DWF_BENCH=ON) built in NATIVE_BUILD
# and run for $rounds rounds, then the same for Windows under Wine when
# WIN32_BUILD is a configured tree. The sourcing script defines what a
# round is and how it is reported:
#   bench_round PROGRAM [RUNNER...]  the program's peers, each run through
#                                    RUNNER (none natively)
#   imaplib_round                    the Python peer (native rounds only)
#   report LABEL FILE                the medians of the rounds' output
# Each round's output is kept in WORK_DIR (native.txt, wine.txt).
run_rounds() {
  local name=$1 native=$2 win32=$3 work=$4 r program
  bench_build_drivers "$native" native "$name"
  program=$(bench_driver "$native" "$name")
  for ((r = 1; r <= rounds; r++)); do
    bench_round "$program"
    imaplib_round
  done >"$work/native.txt"
  report native "$work/native.txt"

  [ -f "$win32/build.ninja" ] || return 0
  win32=$(cd "$win32" && pwd)
  bench_build_drivers "$win32" win32 "$name"
  program=$(bench_driver "$win32" "$name")
  for ((r = 1; r <= rounds; r++)); do
    bench_round "$program" "$top/tools/wine-run" --prefix "$win32/wineprefix"
  done | tr -d '\r' >"$work/wine.txt"
  report "Windows build under Wine" "$work/wine.txt"
}
