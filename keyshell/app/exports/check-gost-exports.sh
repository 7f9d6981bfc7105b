#!/usr/bin/env bash
# Checks a program linked with kvo_keyshell_gost_exports: its dynamic symbol table defines the
# functions named in keyshell.dynlist and no other function of its own, and each second name
# (generateKey, getRandomValue, coderDS) sits at the address of its first name.
# Usage: check-gost-exports.sh PROGRAM
set -euo pipefail
program=${1:?usage: $0 PROGRAM}
list="$(dirname "$0")/keyshell.dynlist"
expected=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$list" | sort)
# Defined dynamic symbols without a version: the program's own. (Versioned ones are data of the
# shared libraries copied into the program, and the linker's own markers are not functions.)
symbols=$(nm -D --defined-only "$program" | awk '$3 !~ /@/ { print $2, $3, $1 }')
functions=$(awk '$1 ~ /^[TtWiI]$/ { print $2 }' <<<"$symbols" | sort)
status=0
if [ "$functions" != "$expected" ]; then
  echo "$program: exported functions differ from $list:"
  diff <(echo "$expected") <(echo "$functions") || true
  status=1
fi
address() { awk -v n="$1" '$2 == n { print $3 }' <<<"$symbols"; }
for pair in velmarGenerateKey:generateKey velmarGetRandomValue:getRandomValue velmarCoderSS_Slow:coderDS; do
  first=${pair%%:*}
  second=${pair##*:}
  a=$(address "$first")
  b=$(address "$second")
  if [ -z "$a" ] || [ "$a" != "$b" ]; then
    echo "$program: $second is at ${b:-nowhere}, $first at ${a:-nowhere}"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$program exports the $(wc -w <<<"$expected") GOST 28147 functions only"
exit $status
