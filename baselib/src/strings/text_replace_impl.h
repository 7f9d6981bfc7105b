// Repeated replacement shared by the string class and the replacement function.
#pragma once

#include <baselib/TCString.h>

namespace kvo::text {

/// Replaces the leftmost occurrence of `from` (m > 0 characters) in s by `to`, again and again,
/// each time searching from the start, until none is left; returns the number of replacements.
/// Works in one pass: the text before the last replacement holds no occurrence, so only the
/// replacement and what follows are scanned again. `to` must not contain `from`, or it would
/// never end.
unsigned replaceRepeated(TCString& s, const char* from, unsigned m, const char* to, unsigned tn,
                         bool ignoreCase);

} // namespace kvo::text
