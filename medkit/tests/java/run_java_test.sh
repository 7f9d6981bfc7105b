#!/bin/sh
# Runs the Java test of the token library's native methods over a SoftHSM token made for this run
# in a temporary folder. Arguments: java, the test jar, the library folder, the SoftHSM module, and
# the code page of the library's texts ("cp1251"; "utf8" where the compiler wrote them as UTF-8).
set -eu
java=$1
jar=$2
libdir=$3
module=$4
texts=${5:-cp1251}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n' \
  "$tmp/tokens" >"$tmp/softhsm2.conf"
export SOFTHSM2_CONF="$tmp/softhsm2.conf"
# A file that does not exist: the user's own module rows stay out of the test.
export MEDKIT_CONF="$tmp/medkit.conf"
softhsm2-util --init-token --free --label kvo --so-pin 12345678 --pin 1234 >/dev/null
"$java" -Djava.library.path="$libdir" -cp "$jar" ua.velmar.scm.ScmContextTest "$module" "$tmp" "$texts"
