#!/usr/bin/env bash
# The demo: builds the DLL, registers it in the build tree's private Wine
# prefix, starts a local Dovecot seeded with sample mail and runs the
# sample scripts against it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
"$top/tools/bootstrap.sh"

dir="$top/build/win32"
if [ ! -f "$dir/build.ninja" ]; then
  mkdir -p build
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" >"build/win32.configure.log" 2>&1 \
    || { cat build/win32.configure.log; exit 1; }
fi
echo "== building wfimap4.dll"
ninja -C "$dir" wfimap4 >"build/win32.demo-build.log" 2>&1 || { tail -40 build/win32.demo-build.log; exit 1; }

run() { "$top/tools/wine-run" --prefix "$dir/wineprefix" "$@"; }
dll=$(find "$dir" -name wfimap4.dll -print -quit)
echo "== registering $(basename "$dll") in $dir/wineprefix"
run 'C:\windows\syswow64\regsvr32.exe' /s "Z:${dll//\//\\}"

samples=("$top"/samples/*.vbs)
"$top/tools/with-dovecot.sh" bash -c '
  set -e
  log="'"$dir"'/demo-log.txt"; rm -f "$log"
  echo "== local Dovecot on $WF_IMAP_HOST:$WF_IMAP_PORT (user $WF_IMAP_USER)"
  for s in "$@"; do
    echo "== $(basename "$s")"
    "'"$top"'/tools/wine-run" --prefix "'"$dir"'/wineprefix" "C:\\windows\\syswow64\\cscript.exe" //nologo \
      "Z:${s//\//\\}" "$WF_IMAP_HOST" "$WF_IMAP_PORT" "Z:${log//\//\\}"
  done
  if [ -f "$log" ]; then echo "== the component'"'"'s log file"; tr -d "\r" <"$log"; fi
' demo "${samples[@]}"
