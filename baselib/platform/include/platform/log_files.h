// Private log files: the user's own state folder and append-only files in it that are never
// reached through a symbolic link and readable by the user alone.
#pragma once

#include <cstddef>
#include <string>

namespace kvo::platform {

/// The user's state folder for the system's logs ($XDG_STATE_HOME or ~/.local/state, then
/// "kvo"), created with mode 0700 when missing; empty when it cannot be made.
std::string userStateDir();
/// Opens (creating with mode 0600) a file for appending; the last path component must not be a
/// symbolic link. -1 with errno set on failure.
int openLogFile(const char* path) noexcept;
/// Writes all bytes; false on failure.
bool writeLogFile(int fd, const void* data, std::size_t n) noexcept;
void closeLogFile(int fd) noexcept;
/// The environment variable's value, or null.
const char* environmentValue(const char* name) noexcept;

} // namespace kvo::platform
