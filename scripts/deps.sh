#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine: Debian packages
# with apt-get (only when one is missing) and the npm packages of the lock file with npm ci.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config ccache clang-format-19 clang-tidy-19 clang-19 libclang-rt-19-dev
  libgtk-4-dev libwebkitgtk-6.0-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  libzip-dev libpng-dev libexpat1-dev libtinygltf-dev libfast-float-dev libdraco-dev libmeshoptimizer-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev
  bubblewrap
  xvfb xauth dbus dbus-x11 xdotool x11-utils imagemagick
  chromium f3d
  desktop-file-utils appstream shared-mime-info xdg-utils dpkg-dev file
  libfile-mimeinfo-perl libglib2.0-bin python3
  g++-mingw-w64-x86-64-posix wine wine64 icoutils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
