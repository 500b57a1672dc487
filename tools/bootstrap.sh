#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the component.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev
  wine wine32:i386 wine64 g++-mingw-w64-i686 gcc-mingw-w64-i686 mingw-w64-tools
  mingw-w64-i686-dev binutils-mingw-w64-i686 libwine-dev
  dovecot-imapd dovecot-core python3 mime-support media-types openssl
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  # The system Dovecot is never used: tests start their own private instance.
  if command -v systemctl >/dev/null 2>&1; then as_root systemctl disable --now dovecot >/dev/null 2>&1 || true; fi
  as_root service dovecot stop >/dev/null 2>&1 || true
elif [ -n "${need_update:-}" ]; then
  as_root apt-get update -q
fi
echo "bootstrap: all packages present"
