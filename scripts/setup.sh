#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# Idempotent: packages already installed are left alone, apt runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libftdi1-dev
  libusb-1.0-0-dev
  locales
  qt6-base-dev
  libgl-dev
  libgsf-1-dev
  fonts-liberation2
  xvfb
  xauth
  openbox
  # the window manager tests ask the X server where a window lies, and click through it (XTest)
  libxcb1-dev
  libxcb-xtest0-dev
  poppler-utils
  python3-xlrd
  libcups2-dev
  # the checksum of the data files' journals (XXH3)
  libxxhash-dev
  # the private print server of the printing tests (scripts/print-server.sh)
  cups-daemon
  cups-client
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests read and write numbers under a locale whose decimal separator is a comma as well.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "Generating locale de_DE.UTF-8"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO localedef -c -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not generate de_DE.UTF-8" >&2
fi
