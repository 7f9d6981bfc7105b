#!/usr/bin/env bash
# Builds and tests from nothing on Debian 12: installs make when it is missing (with apt-get, as
# root or through sudo), then runs `make test`, which installs the other packages it needs.
# Arguments are passed to make instead (for example: bash scripts/test.sh test-asan JOBS=4).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v make >/dev/null 2>&1; then
  echo "Installing: make"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends make >/dev/null
fi
if [ $# -eq 0 ]; then
  set -- test
fi
exec make "$@"
