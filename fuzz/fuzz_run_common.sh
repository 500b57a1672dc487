# shellcheck shell=bash
# Shared by fuzz/run-all.sh and fuzz/imap/run.sh (sourced): the two
# arguments both take first, and one libFuzzer run with the limits, the
# sanitizer options and the report they have in common.

# fuzz_parse_args USAGE ARGS...: build (made absolute) and seconds from the
# first two of ARGS, the rest in the array fuzz_rest. Exits 2 with USAGE
# when there are fewer than two.
fuzz_parse_args() {
  local usage=$1
  shift
  if [ $# -lt 2 ]; then
    echo "usage: $usage" >&2
    exit 2
  fi
  build=$(cd "$1" && pwd) || exit 2
  seconds=$2
  shift 2
  # shellcheck disable=SC2034  # read by the sourcing script
  fuzz_rest=("$@")
}

# fuzz_run NAME CORPUS MAX_LEN BUILD_TARGET [LIBFUZZER_OPTIONS...]: runs
# $build/fuzz/fuzz_NAME for $seconds. The seeds in CORPUS are read, never
# written: new inputs go to $build/fuzz-work/NAME, findings to
# $build/fuzz-findings/NAME, the output to $build/fuzz-NAME.log. Returns
# the fuzzer's exit code, 1 when it is not built (by BUILD_TARGET).
fuzz_run() {
  local name=$1 corpus=$2 max_len=$3 build_target=$4
  shift 4
  local exe="$build/fuzz/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "== $name: $exe is missing (build the $build_target target)" >&2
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
    "$exe" "$work" "$corpus" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$@" >"$log" 2>&1
  rc=$?
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' "$log" | sed "s/^/   /"
  if [ $rc -ne 0 ]; then
    echo "== $name: FINDING (exit $rc), see $log and $findings/" >&2
    tail -30 "$log" >&2
  fi
  return $rc
}
