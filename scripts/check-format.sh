#!/usr/bin/env bash
# The sources are laid out as the root .clang-format gives; lists the files that are not.
# The files are checked in parallel, one clang-format per core.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files -z '*.c' '*.cpp' '*.h' |
  xargs -0 -r -n 8 -P "$(nproc)" sh -c 'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
  sort)
if [ -n "$bad" ]; then
  echo "Not formatted (run: clang-format -i FILE):"
  echo "$bad"
  exit 1
fi
