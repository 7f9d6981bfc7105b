// Internals of the message registry shared with the library's start-up and tests.
#pragma once

#include <baselib/export.h>

/// Registers the library's range -253..-201, then the facilities "CL" and "OS"; library start-up
/// calls it. Repeating it changes nothing (the first registration wins).
BASELIB_TEST_API void bxlRegisterLibraryMessages();
/// Text of a "CL" status code: the library code -(code & 0xFFFFF) through bxlMessageByCode.
BASELIB_TEST_API const char* bxlClFacilityText(int code);
/// Text of an "OS" status code: the run time's text of errno (code & 0xFFFFF).
BASELIB_TEST_API const char* bxlOsFacilityText(int code);
