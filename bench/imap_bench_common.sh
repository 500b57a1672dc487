# shellcheck shell=bash
# shellcheck disable=SC2154  # top and rounds are the sourcing script's
# Shared by bench/imap_noop.sh and bench/imap_fetch.sh (sourced), which set
# top (the repository) first.

# build_bench BUILD_DIR COMPILER SOURCE OUTPUT [LINK FLAGS...]: the
# engine's libraries built in BUILD_DIR, the bench program compiled
# against them.
build_bench() {
  local dir=$1 cxx=$2 source=$3 out=$4
  shift 4
  ninja -C "$dir" wf_imap wf_mime wf_platform >/dev/null
  "$cxx" -std=c++17 -O2 -I"$top/src" -I"$top" "$source" -o "$out" \
    "$dir/src/imap/libwf_imap.a" "$dir/src/mime/libwf_mime.a" "$dir/platform/libwf_platform.a" "$@"
}

windows_link_flags=(-static -static-libgcc -static-libstdc++ -lws2_32 -luser32 -ladvapi32)

# The median of the numbers on stdin, one per line.
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# run_rounds NAME NATIVE_BUILD WIN32_BUILD WORK_DIR: bench/NAME.cpp built
# in NATIVE_BUILD and run for $rounds rounds, then the same for Windows
# under Wine when WIN32_BUILD is a configured tree. The sourcing script
# defines what a round is and how it is reported:
#   bench_round PROGRAM [RUNNER...]  the program's peers, each run through
#                                    RUNNER (none natively)
#   imaplib_round                    the Python peer (native rounds only)
#   report LABEL FILE                the medians of the rounds' output
# Each round's output is kept in WORK_DIR (native.txt, wine.txt).
run_rounds() {
  local name=$1 native=$2 win32=$3 work=$4 r
  build_bench "$native" g++ "$top/bench/$name.cpp" "$work/$name" -lpthread
  for ((r = 1; r <= rounds; r++)); do
    bench_round "$work/$name"
    imaplib_round
  done >"$work/native.txt"
  report native "$work/native.txt"

  [ -f "$win32/build.ninja" ] || return 0
  win32=$(cd "$win32" && pwd)
  build_bench "$win32" i686-w64-mingw32-g++-posix "$top/bench/$name.cpp" "$work/$name.exe" \
    "${windows_link_flags[@]}"
  for ((r = 1; r <= rounds; r++)); do
    bench_round "$work/$name.exe" "$top/tools/wine-run" --prefix "$win32/wineprefix"
  done | tr -d '\r' >"$work/wine.txt"
  report "Windows build under Wine" "$work/wine.txt"
}
