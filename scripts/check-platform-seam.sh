#!/usr/bin/env bash
# Operating-system services the platform folder covers are reached only through it: no other
# source of the system includes their headers. Test and fuzz programs may (child processes,
# permissions of temporary files).
# The C library's zone lookup is one of them: its conversions are made under the zone-lookup lock a
# fork holds, in the platform folder or in a source that takes that lock itself. OpenSSL's setters
# and comparisons of a time_t ask the same lookup without it, so the system never hands them one:
# it works out a time's calendar fields itself.
# Usage: check-platform-seam.sh [CHECKOUT] (default: this one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "${1:-$here/..}"
sources=$(git ls-files '*.c' '*.cpp' '*.h' \
  | grep -v '^baselib/platform/' | grep -vE '(^|/)(tests|fuzz|bench)/' | grep -v '^testsupport/')
hits=$(echo "$sources" | xargs -r grep -nE '#include <(unistd\.h|fcntl\.h|sys/[a-z_]+\.h|dlfcn\.h|pthread\.h)>' || true)
if [ -n "$hits" ]; then
  echo "OS headers outside baselib/platform:"
  echo "$hits"
  exit 1
fi
# Each call on its own: a lock taken in another function of the file, or named in a comment, leaves
# the call outside it.
unlocked=$(echo "$sources" | python3 "$here/zone_lookups.py")
if [ -n "$unlocked" ]; then
  echo "The C library's zone lookup outside baselib/platform and the zone-lookup lock:"
  echo "$unlocked"
  exit 1
fi
openssl='\b(ASN1_(UTC|GENERALIZED)?TIME_(set|adj)|ASN1_(UTC)?TIME_cmp_time_t|ASN1_TIME_diff|OPENSSL_gmtime|X509_(gmtime_adj|time_adj|time_adj_ex|cmp_time|cmp_current_time|cmp_timeframe))\s*\('
handed=$(echo "$sources" | xargs -r grep -nE "$openssl" || true)
if [ -n "$handed" ]; then
  echo "A time_t handed to OpenSSL to convert (its calendar fields come from the C library's zone lookup):"
  echo "$handed"
  exit 1
fi
