#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and "make run" need.
# Idempotent and non-interactive; runs apt only when something is missing.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev
  qt6-base-dev libgl-dev
  libcups2-dev cups cups-client cups-bsd cups-ipp-utils
  libsane-dev sane-utils
  libtiff-dev libjpeg62-turbo-dev libpng-dev
  libmagick++-6.q16-dev imagemagick ghostscript
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-urw-base35 fonts-dejavu-core
  attr file poppler-utils netpbm libvips-tools libtiff-tools
  xvfb openbox xdotool libx11-dev libxcb1-dev libxfixes-dev
  desktop-file-utils libglib2.0-bin
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
