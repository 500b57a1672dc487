# Shared by bench/imap_noop.sh and bench/imap_fetch.sh (sourced).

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
