#!/usr/bin/env bash
# Runs every fuzz target of a list for a short bounded time over its seed corpus, several at once.
# Usage: fuzz-smoke.sh <list file> <seconds per target> <parallel runs, 0: one per processor>
# Each line of the list is "<program> <work folder> [<seed folder>]". A target's output goes to
# <work folder>/smoke.log; the log of every target that fails is shown, and the run fails with it.
set -uo pipefail
list=$1
seconds=$2
jobs=$3
if [ "$jobs" -le 0 ]; then
  jobs=$(nproc)
fi

run_one() {
  local program=$1 work=$2 seeds=${3:-}
  mkdir -p "$work/corpus"
  local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$work/" "$work/corpus")
  if [ -n "$seeds" ] && [ -d "$seeds" ]; then
    args+=("$seeds")
  fi
  local name
  name=$(basename "$program")
  if "$program" "${args[@]}" >"$work/smoke.log" 2>&1; then
    echo "fuzz-smoke: $name passed ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$work/smoke.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz-smoke: $name FAILED; its log:"
    cat "$work/smoke.log"
    return 1
  fi
}
export -f run_one
export seconds

count=$(grep -c . "$list")
echo "fuzz-smoke: $count targets, $seconds s each, $jobs at a time"
# xargs gives 123 when any run failed.
grep . "$list" | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _
status=$?
if [ $status -ne 0 ]; then
  echo "fuzz-smoke: failed"
  exit 1
fi
echo "fuzz-smoke: all $count targets passed"
