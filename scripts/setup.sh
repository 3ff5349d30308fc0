#!/usr/bin/env bash
# Installs, on a fresh Debian 12 machine, every package that building and testing need.
# Safe to run again: it only installs what is missing.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=(
  cmake ninja-build ccache python3 unzip coreutils util-linux
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  googletest libz-mingw-w64-dev
  wine wine64 xvfb xauth
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good xz-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
say "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
