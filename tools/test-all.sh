#!/usr/bin/env bash
# The full test run: installs what the machine lacks, builds the three
# configurations (native, native with ASan+UBSan, Windows i686) and runs
# every test, each configuration against its own private Dovecot.
#
#   tools/test-all.sh            everything
#   WF_CONFIGS="native win32" tools/test-all.sh    a subset
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

configs=${WF_CONFIGS:-"native asan win32"}
jobs=$(nproc)

start=$(date +%s)
"$top/tools/bootstrap.sh"

configure() {
  local name=$1; shift
  local dir="$top/build/$name"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@" >"$top/build/$name.configure.log" 2>&1 \
      || { cat "$top/build/$name.configure.log"; return 1; }
  fi
}

mkdir -p build
for c in $configs; do
  case $c in
    native) configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    # The sanitizer build is clang's, so it also builds the libFuzzer targets.
    asan)   CC=clang CXX=clang++ configure asan -DCMAKE_BUILD_TYPE=Debug -DWF_SANITIZE=ON -DWF_FUZZ=ON ;;
    win32)  configure win32 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" ;;
    *) echo "unknown configuration $c" >&2; exit 2 ;;
  esac
  echo "== build $c"
  ninja -C "build/$c" -j "$jobs" >"build/$c.build.log" 2>&1 || { tail -60 "build/$c.build.log"; exit 1; }
done
built=$(date +%s)

# Each configuration's tests run at the same time, each with its own
# Dovecot, so no test sees another configuration's mailbox changes.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for c in $configs; do
  ( "$top/tools/with-dovecot.sh" ctest --test-dir "build/$c" --output-on-failure \
      -j "$(( jobs > 4 ? jobs / 2 : 2 ))" --timeout 300 >"build/$c.test.log" 2>&1 ) &
  pids+=($!)
done
failed_configs=()
i=0
for c in $configs; do
  if ! wait "${pids[$i]}"; then failed_configs+=("$c"); fi
  i=$((i + 1))
done

# Every fuzz target, briefly, from its seed corpus.
fuzz_failed=0
if [[ " $configs " == *" asan "* ]]; then
  echo "== fuzz (${WF_FUZZ_SECONDS:-5} s each)"
  "$top/fuzz/run.sh" build/asan "${WF_FUZZ_SECONDS:-5}" >build/fuzz.log 2>&1 || fuzz_failed=1
  grep -E '^== ' build/fuzz.log || true
  [ "$fuzz_failed" -eq 0 ] || tail -40 build/fuzz.log
fi

passed=0; failed=0
for c in $configs; do
  echo "== tests $c"
  grep -E '^[0-9]+% tests passed|tests failed out of|^\s+[0-9]+ - ' "build/$c.test.log" || true
  line=$(grep -E 'tests failed out of [0-9]+' "build/$c.test.log" | tail -1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  else
    failed=$((failed + 1))
    tail -40 "build/$c.test.log"
  fi
done
for c in "${failed_configs[@]}"; do
  echo "== failures in $c"
  sed -n '/The following tests FAILED/,$p' "build/$c.test.log"
done
end=$(date +%s)
echo "times: build $((built - start)) s, tests $((end - built)) s"
echo "total: $passed passed, $failed failed"
[ "${#failed_configs[@]}" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$fuzz_failed" -eq 0 ]
