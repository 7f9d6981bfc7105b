// Whole-file saves: the one way the system replaces a file's content. The new content goes to a
// temporary file beside the file, is committed to the device and renamed over it, so a reader sees
// the old file or the new one and a failed save leaves the old one. A symbolic link is saved through:
// the file it leads to gets the new content and the link stays a link. Savers that read the file,
// change it and save it hold the folder's save lock over all three, so two of them, threads or
// processes, never lose each other's change.
#pragma once

#include <cstddef>
#include <string>

namespace kvo::platform {

/// The file a save of `name` replaces: the name itself (also when nothing is there yet), or, when it
/// is a symbolic link, the file at the end of its links. 0, or the error number: ENOENT for a link
/// that leads nowhere, ELOOP for links in a circle. A link is never replaced by a plain file.
int saveTargetOf(const char* name, std::string* target);

/// One save of a whole file. begin() finds the file to replace (saveTargetOf) and creates the
/// temporary file beside it; the new content is written through fd() (or write()); commit() commits
/// it to the device, renames it over the target and commits the folder. Until a commit succeeds the
/// target is untouched; a save whose commit fails, or that ends without one, removes its temporary
/// file.
class AtomicSave
{
public:
    AtomicSave() = default;
    ~AtomicSave();
    AtomicSave(AtomicSave&& other) noexcept;
    AtomicSave& operator=(AtomicSave&& other) noexcept;
    AtomicSave(const AtomicSave&) = delete;
    AtomicSave& operator=(const AtomicSave&) = delete;

    /// Starts the save of `name`. The temporary file takes the target's permissions, or the usual
    /// ones of a new file; with ownerOnly it is its owner's alone (0600) from the start and stays so.
    /// 0 or the error number.
    int begin(const char* name, bool ownerOnly = false) noexcept;
    /// The temporary file's descriptor (-1 before begin, or once handed over with releaseFd).
    int fd() const noexcept { return fd_; }
    /// Hands the descriptor to the caller, who closes it (a stream opened over it, say); commit()
    /// then commits the temporary file by its name.
    int releaseFd() noexcept;
    /// The file the save replaces, links resolved.
    const std::string& target() const noexcept { return target_; }
    /// The temporary file's name.
    const std::string& tempName() const noexcept { return temp_; }
    /// Appends n bytes to the temporary file. 0 or the error number.
    int write(const void* data, std::size_t n) noexcept;
    /// Puts the temporary file in place of the target. 0 or the error number (the target is then
    /// left as it was).
    int commit() noexcept;
    /// Drops the save: the temporary file is removed, the target stays as it was.
    void abandon() noexcept;

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

/// Saves n bytes as the whole content of `name` (AtomicSave). 0 or the error number.
int saveWholeFile(const char* name, const void* data, std::size_t n, bool ownerOnly = false) noexcept;

/// How long a saver waits for the save lock of a folder that another saver holds.
inline constexpr int kSaveLockWaitMs = 30000;

/// The save lock of the folder holding a file, for a read, change and save of the file that no other
/// saver may come between. Taken by its own open of the folder, so threads of one process exclude
/// each other as processes do; let go explicitly when the object ends, so a child process forked
/// meanwhile, which shares the open folder, never keeps it (a holder that dies lets go too). Give it
/// the resolved target (saveTargetOf), so every path to one file takes the same lock.
class SaveLock
{
public:
    SaveLock() = default;
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    /// Takes the lock, waiting up to waitMs while another saver holds it (0: one try). 0; EWOULDBLOCK
    /// when it stayed held; or the error of the folder. A folder that cannot be opened to be locked
    /// (no read permission) or whose file system has no such locks is saved without it: 0, not held.
    int take(const char* target, int waitMs = kSaveLockWaitMs) noexcept;
    bool held() const noexcept { return fd_ >= 0; }
    /// Deletes the temporary copies that saves of `target` (a file of the locked folder) left beside
    /// it when they never finished (removeTempsBeside), only while this object holds the lock: no
    /// save of the folder's files is under way then but the holder's own, so a copy there is a
    /// leftover. Without the lock nothing is deleted. The number deleted.
    int removeLeftovers(const char* target) const noexcept;

private:
    int fd_ = -1;
};

} // namespace kvo::platform
