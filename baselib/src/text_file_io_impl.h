// Text-file access of the string lists: line reading and saving through a temporary file.
#pragma once

#include <cstdio>
#include <string>

/// The OS form (UTF-8) of a path given in the system's code page.
std::string osPath(const char* path);

/// A file written beside its target under a temporary name and renamed over the target by
/// commit (after fsync), so a failed save never destroys the old file. Dropped without commit,
/// the temporary file is removed.
class AtomicTextFile
{
public:
    /// Creates the temporary file; ok() tells whether that worked.
    explicit AtomicTextFile(const std::string& target);
    ~AtomicTextFile();
    AtomicTextFile(const AtomicTextFile&) = delete;
    AtomicTextFile& operator=(const AtomicTextFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    bool write(const char* data, size_t n);
    /// Flushes, syncs and renames over the target; false when any step fails (the target is
    /// then unchanged).
    bool commit();

private:
    void discard();

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};
