// Text-file access of the string lists: saving through a temporary file renamed over the target.
#include "text_file_io_impl.h"

#include <baselib/TCString.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns paths into their UTF-8 form and saves files by way of a temporary neighbour. The
// constructor opens the temporary file, write appends to it, and commit puts it in the target's
// place; the destructor discards what was not committed. An open file_ means that saving is still
// possible, while temp_ holds the name to be removed.
std::string osPath(const char* path)
{
    TCString utf8;
    utf8.toUtf8(path != nullptr ? path : "");
    return std::string(utf8.c_str(), utf8.length());
}

AtomicTextFile::AtomicTextFile(const std::string& target) : target_(target)
{
    // Shared by all objects, so two saves of one target in the same process get different names;
    // the process id separates processes.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
        temp_ = target_ + ".~" + std::to_string(::getpid()) + "." + std::to_string(serial++);
        // 0666 under the umask, as a newly created file would get.
        const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            // Without a name, discard has nothing to unlink.
            temp_.clear();
            return;
        }
        // A file that is replaced keeps its permissions.
        struct stat st {};
        if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            (void)::fchmod(fd, st.st_mode & 07777);
        }
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            ::close(fd);
            ::unlink(temp_.c_str());
            temp_.clear();
            return;
        }
    }
}

AtomicTextFile::~AtomicTextFile()
{
    discard();
}

void AtomicTextFile::discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool AtomicTextFile::write(const char* data, size_t n)
{
    return file_ != nullptr && (n == 0 || std::fwrite(data, 1, n, file_) == n);
}

bool AtomicTextFile::commit()
{
    if (file_ == nullptr) {
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    // fclose stands first so that it runs even after a failed flush.
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    discard();
    return false;
}
