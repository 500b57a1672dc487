#!/usr/bin/env bash
# Decoder benchmark: DecodeBase64File and DecodeQuotedPrintableFile against
# coreutils `base64 -d` and Python's binascii on the same 20 MB inputs, and
# DecodeHeaderValue's cost per value on encoded-word subjects. Runs the
# mime_bench target of a build (BUILD/bench/mime_bench), and also the Windows
# build's mime_bench.exe under Wine when a second build directory is given;
# ninja brings each up to date first (bench/build_drivers.sh, which also
# configures a directory that is not a build tree yet).
#
#   bench/decoders.sh BUILD_DIR [WINDOWS_BUILD_DIR]
#
# Every time is the best of five runs; ratios above 1 mean ours is faster.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [WINDOWS_BUILD_DIR]" >&2; exit 2; }
# shellcheck source=bench/build_drivers.sh
. "$here/build_drivers.sh"
mkdir -p "$1" ${2:+"$2"}
build=$(cd "$1" && pwd)
win_build=${2:+$(cd "$2" && pwd)}
bench_build_drivers "$build" native mime_bench
bench=$(bench_driver "$build" mime_bench)
[ -z "$win_build" ] || bench_build_drivers "$win_build" win32 mime_bench

data="$build/bench-data"
if [ ! -f "$data/subjects.txt" ]; then
  echo "making the inputs in $data"
  python3 "$here/make_inputs.py" "$data" "${WF_MESSAGE_CORPUS:-/work/shared/corpus/messages}"
fi
out="$data/out.bin"

# The best of five wall-clock times of a command, in seconds; the output
# file is removed before each run, so no run pays for emptying the last.
best_of_five() {
  python3 - "$out" "$@" <<'PY'
import os, subprocess, sys, time
best = 1e30
for _ in range(5):
    if os.path.exists(sys.argv[1]):
        os.remove(sys.argv[1])
    start = time.perf_counter()
    subprocess.run(sys.argv[2:], check=True, stdout=subprocess.DEVNULL)
    best = min(best, time.perf_counter() - start)
print(f"{best:.6f}")
PY
}

field() { sed -n "s/^$1=//p"; }

mb() { python3 -c "import os,sys; print(os.path.getsize(sys.argv[1]) / 1e6)" "$1"; }
rate() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):8.1f} MB/s')" "$1" "$2"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

b64_mb=$(mb "$data/base64.txt")
qp_mb=$(mb "$data/qp.txt")

ours_b64=$("$bench" base64 "$data/base64.txt" "$out" 5 | field seconds)
cmp -s "$out" "$data/payload.bin" || { echo "DecodeBase64File output differs from the payload" >&2; exit 1; }
ours_qp=$("$bench" qp "$data/qp.txt" "$out" 5 | field seconds)
# The whole process, start-up included, as the tools are timed.
ours_b64_process=$(best_of_five "$bench" base64 "$data/base64.txt" "$out" 1)

# coreutils needs -i (ignore garbage) for the CR of CR LF lines.
coreutils_b64=$(best_of_five sh -c "base64 -d -i '$data/base64.txt' > '$out'")
cmp -s "$out" "$data/payload.bin" || { echo "base64 -d output differs" >&2; exit 1; }
python_times=$(python3 - "$data" <<'PY'
import binascii, os, sys, time
d = sys.argv[1]
def best(fn, path):
    b = 1e30
    for _ in range(5):
        start = time.perf_counter()
        with open(path, "rb") as f:
            data = f.read()
        result = fn(data)
        if os.path.exists(d + "/out.bin"):
            os.remove(d + "/out.bin")
        with open(d + "/out.bin", "wb") as f:
            f.write(result)
        b = min(b, time.perf_counter() - start)
    return b
print(f"{best(binascii.a2b_base64, d + '/base64.txt'):.6f} {best(binascii.a2b_qp, d + '/qp.txt'):.6f}")
PY
)
python_b64=${python_times% *}
python_qp=${python_times#* }

echo "== native ($(uname -m)), inputs: base64 $b64_mb MB, quoted-printable $qp_mb MB"
printf "%-46s %9.4f s %s\n" "DecodeBase64File (ChunkSize steps)" "$ours_b64" "$(rate "$b64_mb" "$ours_b64")"
printf "%-46s %9.4f s %s\n" "mime_bench base64, whole process" "$ours_b64_process" "$(rate "$b64_mb" "$ours_b64_process")"
printf "%-46s %9.4f s %s\n" "base64 -d -i (coreutils), whole process" "$coreutils_b64" "$(rate "$b64_mb" "$coreutils_b64")"
printf "%-46s %9.4f s %s\n" "python3 binascii.a2b_base64 (read+decode+write)" "$python_b64" "$(rate "$b64_mb" "$python_b64")"
printf "%-46s %9.4f s %s\n" "DecodeQuotedPrintableFile" "$ours_qp" "$(rate "$qp_mb" "$ours_qp")"
printf "%-46s %9.4f s %s\n" "python3 binascii.a2b_qp (read+decode+write)" "$python_qp" "$(rate "$qp_mb" "$python_qp")"
echo "ratio DecodeBase64File / base64 -d (process vs process): $(ratio "$coreutils_b64" "$ours_b64_process")x"
echo "ratio DecodeBase64File / base64 -d (decoder vs process): $(ratio "$coreutils_b64" "$ours_b64")x"
echo "ratio DecodeBase64File / binascii:                      $(ratio "$python_b64" "$ours_b64")x"
echo "ratio DecodeQuotedPrintableFile / binascii.a2b_qp:       $(ratio "$python_qp" "$ours_qp")x"
echo "quoted-printable time / base64 time (same size input):   $(python3 -c "print(f'{($ours_qp / $qp_mb) / ($ours_b64 / $b64_mb):.2f}')")"

for set in subjects-q subjects-b subjects; do
  result=$("$bench" header "$data/$set.txt" 5)
  printf "DecodeHeaderString on %-12s %5s values: %10.0f ns per value\n" "$set" "$(field values <<<"$result")" "$(field ns_per_value <<<"$result")"
done

if [ -n "$win_build" ]; then
  exe=$(bench_driver "$win_build" mime_bench)
  prefix="$win_build/wineprefix"
  winpath() { echo "Z:${1//\//\\}"; }
  wine_run() { "$top/tools/wine-run" --prefix "$prefix" "$@" | tr -d '\r'; }
  wine_run "$exe" header "$(winpath "$data/subjects-q.txt")" 1 >/dev/null  # a warm Wine
  win_b64=$(wine_run "$exe" base64 "$(winpath "$data/base64.txt")" "$(winpath "$out")" 5 | field seconds)
  cmp -s "$out" "$data/payload.bin" || { echo "DecodeBase64File under Wine: output differs" >&2; exit 1; }
  win_qp=$(wine_run "$exe" qp "$(winpath "$data/qp.txt")" "$(winpath "$out")" 5 | field seconds)
  echo "== Windows build under Wine"
  printf "%-46s %9.4f s %s\n" "DecodeBase64File" "$win_b64" "$(rate "$b64_mb" "$win_b64")"
  printf "%-46s %9.4f s %s\n" "DecodeQuotedPrintableFile" "$win_qp" "$(rate "$qp_mb" "$win_qp")"
  echo "ratio DecodeBase64File under Wine / native base64 -d:    $(ratio "$coreutils_b64" "$win_b64")x"
  echo "quoted-printable time / base64 time under Wine:          $(python3 -c "print(f'{($win_qp / $qp_mb) / ($win_b64 / $b64_mb):.2f}')")"
  for set in subjects-q subjects-b subjects; do
    result=$(wine_run "$exe" header "$(winpath "$data/$set.txt")" 5)
    printf "DecodeHeaderString on %-12s %5s values: %10.0f ns per value\n" "$set" "$(field values <<<"$result")" "$(field ns_per_value <<<"$result")"
  done
fi
rm -f "$out"
