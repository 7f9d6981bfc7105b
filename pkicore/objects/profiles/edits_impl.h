// Helpers shared by the descriptor units: splitting texts at any character of a set, and the HTML
// escape of the system's views.
#pragma once

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>

namespace kvo::edits {

/// Appends the pieces of text between the characters of set (every occurrence splits; pieces are
/// not trimmed). An empty or null text appends one empty piece.
void splitAny(const char* text, const char* set, TCStringList& out);

/// Appends text with & < > " as character entities.
void appendHtml(TCString& out, const char* text);

} // namespace kvo::edits
