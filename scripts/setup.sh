#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: installs only what is
# missing, and says nothing when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libicu-dev libsqlite3-dev libgcrypt20-dev libssl-dev
  qt6-base-dev libgl-dev xvfb xauth
  libcurl4-openssl-dev libzip-dev libsodium-dev libcairo2-dev libpango1.0-dev libxlsxwriter-dev
  libzint-dev libgdk-pixbuf-2.0-dev fonts-liberation2 fonts-dejavu-core
  poppler-utils zbar-tools python3-aiosmtpd python3-openpyxl unzip zip pxlib-dev
  xdotool openbox x11-apps x11-utils universal-ctags
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
