// File handles of the operating system: opening with share locks, reading, writing, range locks and
// the atomic-save primitives. Names are UTF-8 here; callers convert their texts before calling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvo::platform {

/// How a file is opened.
struct FileOpenMode
{
    bool readWrite = false;  ///< read-write, else read-only
    bool create = false;     ///< create when missing
    bool truncate = false;   ///< empty an existing file (with readWrite)
    bool mustCreate = false; ///< fail with EEXIST when the name exists
    bool ownerOnly = false;  ///< a file it creates is readable and writable by its owner alone
    /// Only a regular file (a link to one included) is opened, without waiting: anything else (a
    /// FIFO with no writer would hold the open for good) is refused, ENOTSUP (EISDIR for a folder).
    bool regularOnly = false;
};

/// Opens `name`; the descriptor (close-on-exec), or -1 with the error number in *err.
int fileOpen(const char* name, const FileOpenMode& mode, int* err) noexcept;

/// Takes the whole-file share lock without waiting: exclusive, or shared. 0 or the error number.
int fileShareLock(int fd, bool exclusive) noexcept;

/// Takes the exclusive whole-file lock of fd, waiting up to waitMs while others hold it, in turn with
/// the others waiting for it (threads and processes alike, each through its own open of the file or
/// folder): the one that began waiting first goes first, so a holder that lets go and takes it again
/// at once never keeps an earlier waiter out. A waiter that stops without giving up its place (a
/// stopped process) is passed over once the lock has stayed free a moment. With waitMs 0 (one try)
/// the lock is taken when nobody holds it, whoever waits for it. 0; EWOULDBLOCK when it stayed held;
/// or the error of the lock.
int fileLockInTurn(int fd, int waitMs) noexcept;

/// True for the error numbers that mean "another holder is in the way" (a share or lock conflict, or access
/// denied), which callers retry.
bool isShareConflict(int err) noexcept;

/// Reads up to n bytes, carrying on after interruptions and partial reads until n bytes or the end of the
/// file; the count, or -1 with *err set when nothing could be read.
long long fileRead(int fd, void* buf, std::size_t n, int* err) noexcept;
/// Writes n bytes, carrying on after partial writes; the count written, or -1 with *err set.
long long fileWrite(int fd, const void* buf, std::size_t n, int* err) noexcept;
/// Moves the position (origin 0 start, 1 current, 2 end); the new position or -1 with *err set.
long long fileSeek(int fd, long long offset, int origin, int* err) noexcept;
/// Length of the open file, or -1.
long long fileLength(int fd, int* err) noexcept;
/// Sets the length of the open file. 0 or the error number.
int fileTruncate(int fd, long long length) noexcept;
/// A second descriptor for the same open file, or -1 with *err set.
int fileDup(int fd, int* err) noexcept;
/// Commits written data to the device. 0 or the error number.
int fileSync(int fd) noexcept;
/// Closes a descriptor. 0 or the error number.
int fileClose(int fd) noexcept;
/// Sets the modification (and access) time, seconds since 1970. 0 or the error number.
int fileSetTime(int fd, long long unixTime) noexcept;

/// Whether `name` still leads to the file open at fd (the same device and node): false once the name
/// was given to another file (replaced by a rename) or removed.
bool fileStillAt(int fd, const char* name) noexcept;

/// Byte-range write lock without waiting (record lock of the open file). 0 or the error number.
int fileLockRange(int fd, long long offset, long long length) noexcept;
/// Releases a byte-range lock. 0 or the error number.
int fileUnlockRange(int fd, long long offset, long long length) noexcept;

/// Creates a new empty file in the folder of `target` with a unique name ("<target>.~" and eight
/// hexadecimal digits, the target's name cut to fit one folder entry), for a save that is renamed onto
/// the target when complete. Its permissions are those of the target when it exists, else the usual ones
/// for a new file; with ownerOnly it is the owner's alone (0600) from its creation on and stays so. The
/// descriptor and the name in *tempName, or -1 with *err set.
int fileCreateTempBeside(const char* target, std::string* tempName, int* err,
                         bool ownerOnly = false) noexcept;
/// Deletes the files fileCreateTempBeside names for `target` (its own name pattern only), left behind
/// by saves that never finished. Call it only while no save of the target can be under way (under
/// folderLock). The number deleted.
int removeTempsBeside(const char* target) noexcept;

/// The folder holding `path`: all before its last slash ("/" for a name at the root, "." for a bare
/// name).
std::string folderOfPath(const std::string& path);
/// Takes the exclusive lock of the folder holding `target`, waiting up to waitMs in turn with the
/// others waiting for it (fileLockInTurn; 0: one try, taken when nobody holds it, else EWOULDBLOCK):
/// the descriptor that holds it until it is unlocked or closed (in every process that shares it: a
/// child forked meanwhile too), or -1 with *err set. Savers of the files of one folder that take it
/// run one at a time, across processes; a holder that dies releases it.
int folderLock(const char* target, int* err, int waitMs = 0) noexcept;
/// Commits a folder's entries (after a rename into it). 0 or the error number.
int dirSync(const char* folder) noexcept;

/// What tells one state of a file from another: the file itself (device and node) and its length and
/// times of change, to the nanosecond. A file replaced by a rename or changed in place compares unequal.
struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

/// Reads a file the user controls whole into *out (in/out: replaced on success, else untouched). Only a
/// regular file is read, and it is opened without blocking, so a FIFO, a device or a socket in its place
/// (or a link to one) is refused at once rather than waited on or read without end. The status: 0;
/// ENOENT when there is no such file; EISDIR for a folder; ENOTSUP for anything else that is not a
/// regular file; EFBIG when the file is longer than maxSize bytes (nothing of it is handed out); or the
/// error of the file system. *stamp (when given) receives the stamp of the file read.
int readRegularFile(const char* name, std::size_t maxSize, std::string* out,
                    FileStamp* stamp = nullptr) noexcept;

/// The stamp of the file a path names now (links followed). 0 or the error number.
int fileStampOf(const char* name, FileStamp* stamp) noexcept;

/// The run time's text of an error number (UTF-8).
std::string errorText(int err);

} // namespace kvo::platform
