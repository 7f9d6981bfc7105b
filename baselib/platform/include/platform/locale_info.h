// The user's locale settings the system shows dates and times with.
#pragma once

namespace kvo::platform {

/// The first separator character of the user locale's date or time format (LC_ALL, LC_TIME,
/// LANG), or '\0' when that locale cannot be read.
char localeDateSeparator() noexcept;
char localeTimeSeparator() noexcept;

} // namespace kvo::platform
