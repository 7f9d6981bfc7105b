// Whole-file text save.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

/// Replaces the content of the file at path (a code page 1251 text) by the text, whole or not at all
/// (as writeBuff); true when the new content was written and committed, false with the old file intact.
BASELIB_API bool saveStr(const TCString& text, const TCString& path);
