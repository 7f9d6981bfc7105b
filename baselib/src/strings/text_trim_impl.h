// Trimming of texts by a caller's set of blank characters.
#pragma once

#include <string_view>

namespace kvo::text {

/// s without its leading and trailing characters found in blanks; a view into s, also when empty
/// (callers copy from its data).
inline std::string_view trimmedView(std::string_view s, std::string_view blanks)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return s.substr(s.size());
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace kvo::text
