// Whole-file text save.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

/// Creates or truncates the file at path (a code page 1251 text) and writes the text; true when
/// the whole text was written and the file closed without error.
BASELIB_API bool saveStr(const TCString& text, const TCString& path);
