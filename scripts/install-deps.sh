#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; quiet and quick when none is missing.
set -euo pipefail

packages=(
  make build-essential cmake ninja-build ccache pkg-config
  clang clang-format libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libssl-dev openssl libexpat1-dev libsqlite3-dev
  tzdata util-linux
  softhsm2 opensc libp11-kit-dev
  openjdk-17-jdk-headless
  python3
  qt6-base-dev qt6-translations-l10n fonts-dejavu-core xvfb xauth x11-utils x11-xkb-utils libxcb1-dev libxcb-xkb-dev poppler-utils libcurl4-openssl-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
