#!/usr/bin/env bash
# Operating-system services the platform folder covers are reached only through it: no other
# source of the system includes their headers. Test and fuzz programs may (child processes,
# permissions of temporary files).
set -euo pipefail
cd "$(dirname "$0")/.."
hits=$(git ls-files '*.c' '*.cpp' '*.h' \
  | grep -v '^baselib/platform/' | grep -vE '(^|/)(tests|fuzz|bench)/' | grep -v '^testsupport/' \
  | xargs -r grep -nE '#include <(unistd\.h|fcntl\.h|sys/[a-z_]+\.h|dlfcn\.h|pthread\.h)>' || true)
if [ -n "$hits" ]; then
  echo "OS headers outside baselib/platform:"
  echo "$hits"
  exit 1
fi
