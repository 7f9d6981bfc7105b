#!/usr/bin/env bash
# The shipped shared objects export their public interface only: no internal that a library marks
# <LIB>_TEST_API (reached by its tests, which link its objects) may appear among the dynamic
# symbols of build/lib/lib<lib>.so. Run after a build; the build folder may be given (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
checked=0
for dir in */include/*/export.h; do
  lib=${dir%%/*}
  so=$build/lib/lib$lib.so
  [ -f "$so" ] || continue
  checked=$((checked + 1))
  macro="$(echo "$lib" | tr '[:lower:]' '[:upper:]')_TEST_API"
  # The name declared after the marker: the identifier before its '(' (functions) or '[' / ';' (data).
  names=$(git ls-files "$lib" | grep -E '\.(h|cpp)$' | grep -v '/export\.h$' \
    | xargs -r perl -ne "print \"\$1\\n\" if /^\\s*(?:extern\\s+)?$macro\\s.*?(\\w+)\\s*[(;[]/" | sort -u)
  exported=$(nm -D --defined-only -C "$so" | awk '{ $1 = ""; $2 = ""; print }')
  for name in $names; do
    if grep -qE "(^|[^A-Za-z0-9_])$name([^A-Za-z0-9_]|$)" <<<"$exported"; then
      echo "$so exports $name, an internal marked $macro"
      status=1
    fi
  done
done
if [ "$checked" -eq 0 ]; then
  echo "no shared objects under $build/lib: build first"
  exit 1
fi
exit $status
