// Private log files: the user's own state folder and append-only files in it that are never
// reached through a symbolic link and readable by the user alone.
#pragma once

#include <cstddef>
#include <string>

namespace kvo::platform {

/// The user's state folder for the system's logs and what had to be done to keep it private.
struct StateDir
{
    std::string path;       ///< the folder; empty when no home folder is known
    bool usable = false;    ///< the folder exists and only its owner may enter it
    unsigned looseMode = 0; ///< the permission bits found when they reached group or others, else 0
    bool tightened = false; ///< those bits were cut to 0700
};

/// The user's state folder for the system's logs ($XDG_STATE_HOME or ~/.local/state, then "kvo"),
/// created with mode 0700 when missing. An existing folder open to group or others is cut back to
/// 0700; when that cannot be done (another user's folder) it is refused.
StateDir userStateDir();
/// Opens (creating with mode 0600) a file for appending; the last path component must not be a
/// symbolic link. -1 with errno set on failure.
int openLogFile(const char* path) noexcept;
/// Writes all bytes; false on failure.
bool writeLogFile(int fd, const void* data, std::size_t n) noexcept;
void closeLogFile(int fd) noexcept;
/// The environment variable's value, or null.
const char* environmentValue(const char* name) noexcept;

} // namespace kvo::platform
