# shellcheck shell=bash
# Sourced by the bench/*.sh scripts: the benchmark drivers are CMake
# targets (bench/CMakeLists.txt, -DWF_BENCH=ON) built in the tree a script
# is given, and run from there.
#
#   bench_build_drivers BUILD_DIR native|win32 TARGET...
#
# A tree that is not configured yet is configured (RelWithDebInfo, with the
# mingw-w64 toolchain for win32); one that lacks one of the targets
# (configured without WF_BENCH, or gmime_extract before GMime was
# installed) is configured again with -DWF_BENCH=ON, its other settings
# kept. Then ninja builds the targets, which also brings the libraries they
# link up to date. WF_BENCH_JOBS, when set, is ninja's -j.
#
#   bench_driver BUILD_DIR TARGET   the path of a built driver
bench_build_drivers() {
  local dir=$1 kind=$2 top_dir target reconfigure='' log
  shift 2
  top_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    local args=(-S "$top_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWF_BENCH=ON)
    [ "$kind" = win32 ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$top_dir/cmake/toolchain-i686-mingw.cmake")
    echo "configuring $dir" >&2
    log=$(cmake "${args[@]}" 2>&1) || { echo "$log" >&2; return 1; }
  else
    for target in "$@"; do
      ninja -C "$dir" -t query "$target" >/dev/null 2>&1 || reconfigure=1
    done
    if [ -n "$reconfigure" ]; then
      echo "configuring $dir with -DWF_BENCH=ON" >&2
      log=$(cmake -DWF_BENCH=ON "$dir" 2>&1) || { echo "$log" >&2; return 1; }
    fi
  fi
  log=$(ninja -C "$dir" ${WF_BENCH_JOBS:+-j "$WF_BENCH_JOBS"} "$@" 2>&1) ||
    { echo "$log" >&2; echo "building $* in $dir failed" >&2; return 1; }
}

bench_driver() {
  local dir=$1 target=$2
  local path=$dir/bench/$target
  if [ -f "$path.exe" ]; then echo "$path.exe"; else echo "$path"; fi
}
