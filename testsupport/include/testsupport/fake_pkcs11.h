// Control functions of the tests' own PKCS#11 module, besides its C_GetFunctionList.
#pragma once

#include <cstddef>

extern "C" {
/// Resets the module to a scenario: lines of a word and name=value pairs ("slot id=1 desc=...",
/// "object label=... app=... private=1 value=hex:0102", "fail call=C_CreateObject rv=0x31
/// times=1", "init rv=0x191", "pin value=1234 locked=1", "quirk name=grow|lie|unavailable").
/// 0, or -1 for an unknown word.
int fakep11_configure(const char* scenario);
/// Resets the module to answer every call from the bytes given (for fuzzing).
void fakep11_feed(const unsigned char* data, std::size_t size);
/// The names of the calls made since the last reset, one a line.
const char* fakep11_log();
/// The data objects, one a line: "handle label/app private|public hexvalue".
const char* fakep11_objects();
/// Whether the module is initialised.
int fakep11_initialised();
}

using FakeConfigureFn = int (*)(const char*);
using FakeFeedFn = void (*)(const unsigned char*, std::size_t);
using FakeTextFn = const char* (*)();
using FakeFlagFn = int (*)();
