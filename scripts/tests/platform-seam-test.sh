#!/usr/bin/env bash
# The platform-seam check judges each zone-lookup call by the lock its own function holds: each case
# is one source in a scratch checkout, and the check must pass or fail on it as the case says.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-platform-seam.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case NAME pass|fail SOURCE
case_() {
  local name=$1 want=$2 src=$3 repo="$work/$1"
  mkdir -p "$repo/lib"
  printf '%s\n' "$src" >"$repo/lib/zone.cpp"
  git -C "$repo" init -q && git -C "$repo" add lib/zone.cpp
  local got=pass
  bash "$check" "$repo" >"$repo.out" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAILED $name: expected the check to $want, it did $got"
    sed 's/^/    /' "$repo.out"
    failures=$((failures + 1))
  else
    echo "ok     $name"
  fi
}

case_ LockedInItsFunction pass '
#include <ctime>
namespace kvo {
void f(std::time_t t, std::tm* out)
{
    const std::lock_guard<std::mutex> g(platform::zoneLookupLock());
    if (t > 0) {
        localtime_r(&t, out);
    }
}
} // namespace kvo'

case_ LockedInExternCFunction pass '
extern "C" {
int f(std::time_t t, std::tm* out)
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    return gmtime_r(&t, out) != nullptr;
}
}'

case_ LockOnlyInAComment fail '
// Callers take zoneLookupLock() first.
void f(std::time_t t, std::tm* out)
{
    localtime_r(&t, out);
}'

case_ LockOnlyInAString fail '
void f(std::time_t t, std::tm* out)
{
    log("zoneLookupLock() is not taken here");
    localtime_r(&t, out);
}'

case_ LockInAnotherFunction fail '
void locked(std::time_t t, std::tm* out)
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    localtime_r(&t, out);
}

void unlocked(std::tm* tm)
{
    mktime(tm);
}'

case_ LockInABlockAlreadyClosed fail '
void f(std::time_t t, std::tm* out)
{
    {
        const std::lock_guard<std::mutex> g(zoneLookupLock());
    }
    std::strftime(buf, sizeof buf, "%c", out);
}'

case_ CallBeforeTheLock fail '
void f(std::time_t t, std::tm* out)
{
    tzset();
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    localtime_r(&t, out);
}'

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
