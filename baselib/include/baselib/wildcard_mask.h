// Wildcard matching of names against masks: '*' stands for any run of characters (none
// included), '?' for exactly one character; a mask without either must equal the text.
#pragma once

#include <baselib/export.h>

extern "C" {

/// True when the whole text matches the mask. Both empty: true; an empty mask matches nothing
/// else. Consecutive stars act as one. Takes time proportional to the text's length times the
/// mask's at worst, with no recursion. Null counts as the empty text.
BASELIB_API bool containsMask(const char* text, const char* mask);
/// containsMask with both texts compared in lower case (code page 1251 case rules).
BASELIB_API bool containsMaskIC(const char* text, const char* mask);

} // extern "C"
