#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it as an outside C programmer would: the shared
# libraries carry their sonames and no run path into the build tree, the plug-in and the database
# module sit beside the client library, no test-only module is installed, every library's public
# headers compile with the installed include folder alone, the crypto-parameter template is there,
# find_package(kvo) configures, and the example client builds with pkg-config alone and runs (its
# run is the client library's example-client test, pointed at this build of the program).
#   test-installed-tree.sh BUILD_DIR SOURCE_DIR LIBDIR CLIENT_TESTS_PROGRAM
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
libdir_name=$3
client_tests=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$prefix/$libdir_name
export PKG_CONFIG_PATH=$libdir/pkgconfig
fail() { echo "FAIL: $*" >&2; exit 1; }
# Under pipefail a reader that stops at its first match (grep -q) can make the writer die of a broken
# pipe, and the check fail, depending on timing: the checks below read their input whole.

for lib in baselib algprov algbridge pfxlib pkicore pkiapi medkit; do
  so=$libdir/lib$lib.so.1
  [ -f "$(readlink -f "$so")" ] || fail "no $so"
  [ -L "$libdir/lib$lib.so" ] || fail "no development link lib$lib.so"
  readelf -d "$so" | grep "Library soname: \[lib$lib.so.1\]" >/dev/null || fail "lib$lib.so.1 has no soname"
  pkg-config --exists "$lib" || fail "no pkg-config file for $lib"
done
for module in tokstore.so libKvo509db.so; do
  [ -f "$libdir/$module" ] || fail "no $module beside the client library"
done
leaked=$(find "$prefix" \( -name 'libetpkcs11*' -o -name 'utpkcs11*' -o -name 'libfake*' \) -print)
[ -z "$leaked" ] || fail "test-only modules installed: $leaked"
while IFS= read -r -d '' obj; do
  if readelf -d "$obj" | grep -E 'RUNPATH|RPATH' | grep -F "$build" >/dev/null; then
    fail "$obj has a run path into the build tree"
  fi
done < <(find "$libdir" -maxdepth 1 -name '*.so*' -type f -print0)
[ -s "$prefix/share/kvo/crypto_template.pft" ] || fail "no crypto-parameter template"

# Every installed header of a library, with that library's pkg-config flags and nothing else.
for lib in baselib algprov algbridge pfxlib pkicore pkiapi medkit; do
  tu=$work/headers_$lib.cpp
  (cd "$prefix/include" && find "$lib" -name '*.h' | sort | sed 's/.*/#include <&>/') > "$tu"
  # shellcheck disable=SC2046
  c++ -std=c++20 -fsyntax-only $(pkg-config --cflags "$lib") "$tu" || fail "$lib headers need more than the installed tree"
done

# The example client with pkg-config alone.
# shellcheck disable=SC2046
cc -std=c11 -o "$work/example_client" "$src/pkiapi/examples/example_client.c" \
  $(pkg-config --cflags --libs pkiapi) -Wl,-rpath,"$libdir" || fail "the example client does not build"
ldd "$work/example_client" | grep -F "$libdir/libpkiapi.so.1" >/dev/null || fail "the example client does not use the installed library"

# The CMake package: imported targets for the same program.
mkdir -p "$work/cmake-client"
cat > "$work/cmake-client/CMakeLists.txt" <<CML
cmake_minimum_required(VERSION 3.25)
project(client C)
find_package(kvo 1 REQUIRED)
add_executable(example_client "$src/pkiapi/examples/example_client.c")
target_link_libraries(example_client PRIVATE kvo::pkiapi kvo::algbridge)
CML
cmake -S "$work/cmake-client" -B "$work/cmake-client/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null \
  || fail "find_package(kvo) does not configure"
cmake --build "$work/cmake-client/build" >/dev/null || fail "the example client does not build with find_package(kvo)"

KVO_EXAMPLE_CLIENT_PROGRAM=$work/example_client "$client_tests" --gtest_filter='ExampleClient.*' \
  || fail "the installed example client did not run as a client expects"
echo "installed tree usable"
