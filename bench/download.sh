#!/usr/bin/env bash
# The message download pipeline, peers side by side in each round against
# one private Dovecot, on one generated message of SIZE MB (default 28: a
# quoted-printable text body and a ~20 MB random attachment in base64,
# bench/make_messages.py --download) in a mailbox of the fixture's second
# user. Each peer fetches the message, parses it and decodes every part
# into a file of its own:
#   pipeline       ours without COM (download_bench): ImapFetch of RFC822
#                  into the engine's record, the source file, ExtractMessage,
#                  a part file per part filled from DecodePart, as
#                  DownloadMessage does inside the component
#   etpan          libetpan: its IMAP FETCH, its MIME parser and
#                  mailmime_part_parse (download_etpan.c)
#   python         imaplib and email (download_email.py)
#   imapflow       imapflow and mailparser's simpleParser on Node.js
#                  (download_imapflow.js; npm installs both into
#                  build/npm-download, versions printed)
#   pipeline-wine  the pipeline of the Windows build under Wine
#   com            DownloadMessage through COM under Wine from a C++ client
#                  (download_com_bench) that then reads the body text, the
#                  parts' count and every attachment's name and size
# Then the cost of ours (pipeline and com) for messages of 1, 10 and 100
# MB of the same make-up (seconds per MB, which stays flat when the cost
# grows linearly), and LoadMessage through COM of the 200 mixed messages
# of bench/extract.sh's folder beside the pipeline's load of the same
# files (ExtractMessage and the part files), natively and under Wine.
#
# Times run from the FETCH (or the first file read) to the last part file
# written (com: to the last attachment read); connecting, logging in and
# process start are outside. MB/s are 10^6 bytes of message text a second.
# Memory is each process's peak over what it held before it connected
# (natively the resident set's high-water mark, under Wine the private
# committed memory; for com, over what it held once the object was
# created, because Wine copies the DLL's image, debug sections included,
# into private memory as it loads it: that creation cost is printed
# beside it), in MiB. Prints medians of ROUNDS rounds, each peer's
# ratio to the best of etpan, python and imapflow, and the verdicts on:
# pipeline >= 2 x the best peer, com >= the best peer, com's peak <= the
# message + 16 MiB. Part files go to a tmpfs (/dev/shm) when there is one,
# so they measure the code, not the disk.
#
#   bench/download.sh [NATIVE_BUILD [WIN32_BUILD]]
#
# Defaults: build/cmd-native and build/cmd-win32, configured when they are
# not (bench/build_drivers.sh builds the drivers there first: download_bench
# and download_etpan natively, download_bench, download_com_bench and the
# DLL for Windows, registered in that tree's Wine prefix); WIN32_BUILD "-"
# leaves out the Wine peers. Installs what it lacks: libetpan-dev,
# nodejs and npm with apt-get (as root), the npm packages into
# build/npm-download. Environment: WF_BENCH_ROUNDS (default 3),
# WF_BENCH_DOWNLOAD_MB (default 28), WF_BENCH_SCALE_MB (default "1 10
# 100"), WF_BENCH_NPM_PACKAGES (default "imapflow@2.10.2
# mailparser@3.15.2"). A default run takes about a minute once the
# drivers are built.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${WF_IMAP_HOST:-}" ]; then
  exec "$top/tools/with-dovecot.sh" "$0" "$@"
fi
# shellcheck source=bench/imap_bench_common.sh
. "$top/bench/imap_bench_common.sh"
mkdir -p "${1:-$top/build/cmd-native}"
native=$(cd "${1:-$top/build/cmd-native}" && pwd)
win32=${2:-$top/build/cmd-win32}
rounds=${WF_BENCH_ROUNDS:-3}
size_mb=${WF_BENCH_DOWNLOAD_MB:-28}
read -r -a scale_mb <<<"${WF_BENCH_SCALE_MB:-1 10 100}"
read -r -a npm_packages <<<"${WF_BENCH_NPM_PACKAGES:-imapflow@2.10.2 mailparser@3.15.2}"
npm_dir=$top/build/npm-download
# The second test user's mail is the one tests may change.
user=$WF_IMAP_USER2
password=$WF_IMAP_PASSWORD2
box="Bench Download"

# apt_install PACKAGE...: installs them, reading the package lists first
# when the plain install cannot find them.
apt_install() {
  apt-get -y install "$@" >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get -y install "$@" >/dev/null; }
}
pkg-config --exists libetpan || apt_install libetpan-dev
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then apt_install nodejs npm; fi
for package in "${npm_packages[@]}"; do
  name=${package%@*}
  version=${package##*@}
  if [ "$(node -p "try { require('$npm_dir/node_modules/$name/package.json').version } catch (e) { '' }")" != "$version" ]; then
    echo "== npm install ${npm_packages[*]} into $npm_dir"
    mkdir -p "$npm_dir"
    npm install --prefix "$npm_dir" --cache "$npm_dir/cache" --no-audit --no-fund --loglevel=error \
      "${npm_packages[@]}" >/dev/null
    break
  fi
done

bench_build_drivers "$native" native download_bench download_etpan
pipeline=$(bench_driver "$native" download_bench)
etpan=$(bench_driver "$native" download_etpan)
with_wine=''
if [ "$win32" != - ]; then
  mkdir -p "$win32"
  win32=$(cd "$win32" && pwd)
  bench_build_drivers "$win32" win32 download_bench download_com_bench wfimap4
  wine_pipeline=$(bench_driver "$win32" download_bench)
  wine_com=$(bench_driver "$win32" download_com_bench)
  wine() { "$top/tools/wine-run" --prefix "$win32/wineprefix" "$@"; }
  dll=$(find "$win32/src/automation" -name wfimap4.dll -print -quit)
  wine 'C:\windows\syswow64\regsvr32.exe' /s "Z:${dll//\//\\}"
  with_wine=1
fi
# Z:\ path of a Unix path, as Wine's programs take it.
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }

base=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
work=$(mktemp -d "$base/wf-download-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/parts"

echo "== preparing a $size_mb MB message, ${scale_mb[*]} MB ones and the folder of 200"
sizes=("$size_mb" "${scale_mb[@]}")
python3 "$top/bench/make_messages.py" "$work/in"
messages=()
for ((i = 0; i < ${#sizes[@]}; i++)); do
  messages+=("$work/in/download$i.eml")
  python3 "$top/bench/make_messages.py" --download "${sizes[i]}" "${messages[i]}"
done
# Message n of the mailbox is messages[n - 1].
python3 - "$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" "${messages[@]}" <<'PY'
import imaplib, sys
host, port, user, password, box = sys.argv[1:6]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
m.delete('"%s"' % box)
m.create('"%s"' % box)
for name in sys.argv[6:]:
    with open(name, "rb") as f:
        m.append('"%s"' % box, None, None, f.read())
m.logout()
PY
mapfile -t folder < <(ls "$work/in/folder/"*.eml)
wine_folder=()
for file in "${folder[@]}"; do wine_folder+=("$(windows_path "$file")"); done

# A fresh part folder per run, so what a peer leaves behind shows.
parts() {
  rm -rf "$work/parts"
  mkdir "$work/parts"
  echo "$work/parts"
}
left_behind() {
  local left
  left=$(find "$work/parts" -type f | wc -l)
  ((left == 0)) || echo "note: $1 left $left files behind" >&2
}

# keep_lines LABEL: the driver lines on stdin, labelled; the rest (a
# failing driver's complaint) to stderr.
keep_lines() {
  awk -v l="$1" '((NF == 8 || NF == 9) && ($2 == "download" || $2 == "load")) || (NF == 6 && $2 == "stages") {print l, $0; next}
    NF > 0 {print > "/dev/stderr"}'
}

# download_round N LABEL PEER...: one run of each PEER on message N;
# output lines "LABEL <peer> download <bytes> <seconds> <rise> <peak> <parts> <decoded>".
download_round() {
  local n=$1 label=$2 peer dir
  shift 2
  local args=("$WF_IMAP_HOST" "$WF_IMAP_PORT" "$user" "$password" "$box" "$n")
  for peer in "$@"; do
    dir=$(parts)
    case $peer in
      pipeline) "$pipeline" "${args[@]}" "$dir" ;;
      etpan) "$etpan" "${args[@]}" "$dir" ;;
      python) python3 "$top/bench/download_email.py" "${args[@]}" "$dir" ;;
      imapflow) NODE_PATH=$npm_dir/node_modules node "$top/bench/download_imapflow.js" "${args[@]}" "$dir" ;;
      pipeline-wine) wine "$wine_pipeline" "${args[@]}" "$(windows_path "$dir")" | sed 's/^pipeline /pipeline-wine /' ;;
      com) wine "$wine_com" "${args[@]}" "$(windows_path "$dir")" ;;
    esac | tr -d '\r' | keep_lines "$label" || true
    left_behind "$peer"
  done
}

load_round() {
  local dir
  dir=$(parts)
  "$pipeline" load "$dir" "${folder[@]}" | keep_lines folder || true
  left_behind "pipeline load"
  [ -n "$with_wine" ] || return 0
  dir=$(parts)
  wine "$wine_pipeline" load "$(windows_path "$dir")" "${wine_folder[@]}" | tr -d '\r' |
    sed 's/^pipeline /pipeline-wine /' | keep_lines folder || true
  left_behind "pipeline-wine load"
  dir=$(parts)
  wine "$wine_com" load "$(windows_path "$dir")" "${wine_folder[@]}" | tr -d '\r' | keep_lines folder || true
  left_behind "com load"
}

main_peers=(pipeline etpan python imapflow)
ours=(pipeline)
if [ -n "$with_wine" ]; then
  main_peers+=(pipeline-wine com)
  ours+=(com)
fi
for ((r = 1; r <= rounds; r++)); do
  echo "== round $r of $rounds" >&2
  download_round 1 main "${main_peers[@]}"
  for ((i = 1; i < ${#sizes[@]}; i++)); do
    download_round $((i + 1)) "${sizes[i]}" "${ours[@]}"
  done
  load_round
done >"$work/results.txt"

# field LABEL PEER COLUMN [stages]: the median of that column of the
# peer's result lines (4 bytes, 5 seconds, 6 peak rise, 7 peak), or of its
# stage lines (4 fetch, 5 source file, 6 extract, 7 part files); empty
# when it has none.
field() {
  local values
  values=$(awk -v l="$1" -v p="$2" -v c="$3" -v s="${4:-}" '$1==l && $2==p && (($3=="stages") == (s=="stages")) {print $c}' \
    "$work/results.txt")
  if [ -n "$values" ]; then echo "$values" | median; fi
}
# stages LABEL PEER: its stage medians in one line (a load has no FETCH
# and no source file).
stages() {
  [ -n "$(field "$1" "$2" 6 stages)" ] || return 0
  printf '   %-14s stages:' "$2"
  [ "$1" = folder ] ||
    printf ' fetch %.3f s, source file %.3f s,' "$(field "$1" "$2" 4 stages)" "$(field "$1" "$2" 5 stages)"
  printf ' extract %.3f s, part files %.3f s\n' "$(field "$1" "$2" 6 stages)" "$(field "$1" "$2" 7 stages)"
}
verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v >= t) ? "meets the target" : "MISSES the target"}'; }
mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

version_of() { node -p "require('$npm_dir/node_modules/$1/package.json').version"; }
echo "== versions: libetpan $(pkg-config --modversion libetpan), $(python3 --version), Node.js $(node --version)," \
  "imapflow $(version_of imapflow), mailparser $(version_of mailparser)${with_wine:+, $(command wine --version 2>/dev/null || true)}"

main_bytes=$(stat -c %s "$work/in/download0.eml")
echo "== $size_mb MB message ($main_bytes bytes), medians of $rounds rounds"
printf '   %-14s %9s %9s %10s %16s %9s\n' peer seconds MB/s "x best" "peak rise MiB" "peak MiB"
declare -A seconds
best=''
best_seconds=''
for peer in etpan python imapflow; do
  seconds[$peer]=$(field main "$peer" 5)
  [ -n "${seconds[$peer]}" ] || continue
  if [ -z "$best" ] || awk -v a="${seconds[$peer]}" -v b="$best_seconds" 'BEGIN {exit !(a < b)}'; then
    best=$peer best_seconds=${seconds[$peer]}
  fi
done
for peer in "${main_peers[@]}"; do
  seconds[$peer]=$(field main "$peer" 5)
  if [ -z "${seconds[$peer]}" ]; then
    printf '   %-14s not measured\n' "$peer"
    continue
  fi
  awk -v p="$peer" -v s="${seconds[$peer]}" -v n="$main_bytes" -v b="${best_seconds:-0}" \
    -v r="$(field main "$peer" 6)" -v k="$(field main "$peer" 7)" \
    'BEGIN {printf "   %-14s %9.3f %9.1f %9.2fx %16.1f %9.1f\n", p, s, n / s / 1e6, (b > 0) ? b / s : 0, r / 1048576, k / 1048576}'
done
stages main pipeline
stages main pipeline-wine
if [ -n "$best" ]; then
  echo "   best peer: $best"
  for peer in pipeline com; do
    [ -n "${seconds[$peer]:-}" ] || continue
    ratio=$(awk -v a="${seconds[$peer]}" -v b="$best_seconds" 'BEGIN {printf "%.2f", b / a}')
    target=1
    [ "$peer" = pipeline ] && target=2
    echo "   $peer rate / $best rate = $ratio (target >= $target): $(verdict "$ratio" "$target")"
  done
fi
if [ -n "${seconds[com]:-}" ]; then
  limit=$((main_bytes + 16 * 1048576))
  rises=$(awk '$1=="main" && $2=="com" {printf " %.1f", $6 / 1048576}' "$work/results.txt")
  rise=$(field main com 6)
  echo "   com peak private memory over the created object: $(mib "$rise") MiB (rounds:$rises; the process's peak" \
    "$(mib "$(field main com 7)") MiB; creating the object, which loads the DLL, took" \
    "$(mib "$(field main com 10)") MiB before), target <= message + 16 MiB = $(mib "$limit") MiB:" \
    "$(awk -v r="$rise" -v l="$limit" 'BEGIN {print (r <= l) ? "meets the target" : "MISSES the target"}')"
fi

echo "== cost by size, medians of $rounds rounds (seconds per MB stays flat when the cost grows linearly)"
printf '   %8s %10s %12s %9s %12s %9s %14s  %s\n' "size MB" bytes "pipeline s" "s/MB" "com s" "s/MB" "com rise MiB" \
  "<= message + 16 MiB"
while read -r i; do
  label=${sizes[i]}
  [ "$i" = 0 ] && label=main
  bytes=$(stat -c %s "$work/in/download$i.eml")
  awk -v m="${sizes[i]}" -v n="$bytes" -v p="$(field "$label" pipeline 5)" -v c="$(field "$label" com 5)" \
    -v r="$(field "$label" com 6)" 'BEGIN {
      printf "   %8s %10d %12.3f %9.4f", m, n, p, p / (n / 1e6)
      if (c != "") printf " %12.3f %9.4f %14.1f  %s", c, c / (n / 1e6), r / 1048576, (r <= n + 16 * 1048576) ? "yes" : "NO"
      printf "\n" }'
done < <(for ((i = 0; i < ${#sizes[@]}; i++)); do echo "${sizes[i]} $i"; done | sort -g | awk '{print $2}')

folder_bytes=$(cat "${folder[@]}" | wc -c)
echo "== load of the ${#folder[@]} folder messages ($folder_bytes bytes), medians of $rounds rounds"
for peer in pipeline pipeline-wine com; do
  s=$(field folder "$peer" 5)
  [ -n "$s" ] || continue
  case $peer in
    pipeline) what="the pipeline's load (natively)" ;;
    pipeline-wine) what="the pipeline's load under Wine" ;;
    com) what="LoadMessage through COM under Wine" ;;
  esac
  awk -v w="$what" -v s="$s" -v n="$folder_bytes" -v b="$(field folder pipeline 5)" \
    'BEGIN {printf "   %-36s %8.3f s %9.1f MB/s %7.2fx the pipeline\n", w, s, n / s / 1e6, b / s}'
done
stages folder pipeline
stages folder pipeline-wine
