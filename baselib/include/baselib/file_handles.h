// File handles of the service library: opening by name with one open-flag word and share-violation
// retries, the registry of open handles, thin handle operations and byte-range locks.
// Names are texts of the system's code page; they reach the file system as UTF-8.
#pragma once

#include <baselib/export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Opens a file by name. flags: the open-flag word (0x01 read, 0x02 read-write, 0x04 text, 0x08 share-aware
/// with retries, 0x10 truncate, 0x20 create, 0x40 overwrite, 0x80 exclusive, 0x100000 deny write,
/// 0x200000 deny read). Returns the handle (above 0, registered until closeFile), -208 when the file is
/// missing and neither 0x02 nor 0x20 is set, createFile's result when it is missing and one is set, or -204
/// when the open fails (after the retries when 0x08 is set; one journal line then).
BASELIB_API int openFile(const char* name, int flags);
/// Creates (or, with 0x40, empties) a file read-write with the share mode and retries of openFile.
/// Returns the handle, -209 when the file exists and 0x40 is not set, or -204.
BASELIB_API int createFile(const char* name, int flags);
/// Closes a handle opened here and takes it out of the registry; handles of 0 or below are ignored.
/// A handle the registry does not hold (closed already, or not opened by this library) is not
/// touched: the close is journalled as failed with the bad-handle error and getLastFError reports it.
BASELIB_API void closeFile(int handle);
/// Closes every registered handle.
BASELIB_API void freePushedHandleList(void);
/// Sets how often and how far apart a share-aware open is tried (defaults 40 and 200 ms).
BASELIB_API void setShareOpenAttemts(int count, int delayMs);
BASELIB_API int bxFileOpenRetries(void);
BASELIB_API int bxFileOpenDelay(void);

/// Bytes read into buf (at most n), or -1.
BASELIB_API int readFile(int h, void* buf, unsigned n);
/// Bytes written from buf, or -1.
BASELIB_API int writeFile(int h, const void* buf, unsigned n);
/// Moves the position (origin 0 start, 1 current, 2 end); the new position or -1.
BASELIB_API long seekFile(int h, long offset, int origin);
/// The current position or -1.
BASELIB_API long filePos(int h);
/// The file's length or -1.
BASELIB_API long getFileLength(int h);
/// Sets the file's length; 0 or -1.
BASELIB_API int chFileSize(int h, long n);
/// A second handle of the same open file, registered like an opened one (closeFile closes it), or -1.
BASELIB_API int dupHandle(int h);
/// The run time's error number of the last failed call on this thread.
BASELIB_API int getLastFError(void);

/// Transfer functions over a file handle passed as the user value (the handle number itself).
BASELIB_API int readFileCbk(void* h, void* buf, unsigned n);
BASELIB_API int writeFileCbk(void* h, const void* buf, unsigned n);

/// Locks a byte range for writing: up to 6 attempts, 500 ms apart on a conflict. 0, -1 for a bad handle,
/// or -244 when the range stays locked.
BASELIB_API int lockFile(int h, long offset, long length);
/// Unlocks a byte range: 0, -1 for a bad handle, or -245.
BASELIB_API int unlockFile(int h, long offset, long length);

#ifdef __cplusplus
}
#endif
