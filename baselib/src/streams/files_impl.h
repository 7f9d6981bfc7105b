// Helpers shared by the file layer's sources: name conversion for the system calls, journal lines
// under the "OS" facility, the library codes of the file layer and the atomic save.
#pragma once

#include <baselib/export.h>
#include <baselib/status_codes.h>

#include <cstdint>
#include <functional>
#include <string>

namespace baselib_files {

// Library codes of the file layer.
constexpr int kErrOpen = bxl::kFileOpen;
constexpr int kErrNotFound = bxl::kFileNotFound;
constexpr int kErrExists = bxl::kFileExists;
constexpr int kErrFormat = bxl::kBadDataFormat;
constexpr int kErrShortRead = bxl::kDataRead;
constexpr int kErrShortWrite = bxl::kDataWrite;
constexpr int kErrStaysLocked = bxl::kFileLock;
constexpr int kErrUnlock = bxl::kFileUnlock;
// Copy or move of a file onto itself.
constexpr int kErrSameFile = bxl::kBadObjectPath;

// Open-flag word bits.
constexpr int kOpenRead = 0x01;
constexpr int kOpenReadWrite = 0x02;
constexpr int kOpenText = 0x04;
constexpr int kOpenShareAware = 0x08;
constexpr int kOpenTruncate = 0x10;
constexpr int kOpenCreate = 0x20;
constexpr int kOpenOverwrite = 0x40;
constexpr int kOpenExclusive = 0x80;
constexpr int kOpenDenyWrite = 0x100000;
constexpr int kOpenDenyRead = 0x200000;

// The flag words the system passes.
constexpr int kFlagsRead = 1;
constexpr int kFlagsReadExclusive = 137;
constexpr int kFlagsWriteExclusive = 186;
constexpr int kFlagsReadWriteExclusive = 187;
constexpr int kFlagsOverwriteExclusive = 251;

/// A name of the system's code page as the file system takes it (UTF-8).
std::string osName(const char* name);
/// A name the file system gave (UTF-8) as a text of the system's code page.
std::string fromOsName(const std::string& name);
/// The run time's text of an error number in the system's code page.
std::string osErrorText(int err);
/// Journals a line under the "OS" status code of err; the format's arguments follow.
void journalOs(int err, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/// Shows a display text at the given level.
void displayText(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/// Saves a file whole or not at all: the existing target is opened with `flags` (less truncation) to
/// honour its share lock and permissions, `body` writes the new content into a temporary file beside
/// it, which is committed to the device and renamed over the target (the platform's AtomicSave: through
/// a symbolic link the file it leads to is replaced and the link stays). On any failure the temporary
/// file is removed and the target is left as it was. Returns body's result (0 on success), an open
/// code (also for a link that leads nowhere), or -238 when the new content cannot be committed.
BASELIB_TEST_API int saveFileAtomic(const char* name, int flags, const std::function<int(int handle)>& body);

/// Records the error number getLastFError reports.
void setLastError(int err);

/// Registers a handle with the registry of open handles.
void registerHandle(int h);
/// Takes a handle out of the registry of open handles without closing it (its owner closes it).
void forgetHandle(int h);

/// openFile for a file that is read whole, the one way every whole-file reader of the library opens
/// its file: only a regular file is opened, and without waiting, so a FIFO, a device or a folder in its
/// place answers kErrOpen at once (journalled like any failed open) instead of holding the caller until a
/// writer comes or reading without end. kErrNotFound when the name is missing; the flags' creation and
/// truncation bits are ignored.
int openRegularFile(const char* name, int flags);

} // namespace baselib_files
