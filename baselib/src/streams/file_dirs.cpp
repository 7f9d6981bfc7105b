// Folder operations: search along a path list, create and remove folder paths, delete by mask,
// move a folder's entries, free space.
#include <baselib/file_ops.h>

#include "files_impl.h"

#include <baselib/file_handles.h>
#include <baselib/journal.h>
#include <baselib/path_buffers.h>

#include <platform/dir_search.h>
#include <platform/file_system.h>

#include <string>
#include <vector>

using namespace baselib_files;

namespace {

// Splits "folder/mask" into the folder ("." when none) and the mask.
void splitMask(const std::string& pathAndMask, std::string& folder, std::string& mask)
{
    // The extract functions are given no buffer size, so each buffer has room for the whole input
    // and a terminator.
    std::string dir(pathAndMask.size() + 2, '\0');
    std::string file(pathAndMask.size() + 2, '\0');
    extractDirectory(pathAndMask.c_str(), dir.data());
    extractFileName(pathAndMask.c_str(), file.data());
    // Assigning through c_str() stops at the first zero and so drops the unused tail of the
    // buffer.
    folder = dir.c_str();
    mask = file.c_str();
    if (folder.empty()) {
        folder = ".";
    }
}

std::string join(const std::string& folder, const std::string& name)
{
    // Two characters beyond both parts leave room for a separator and the terminator.
    std::string out(folder.size() + name.size() + 2, '\0');
    createFullName(out.data(), folder.c_str(), name.c_str());
    return out.c_str();
}

bool hasPlainFile(const char* folder)
{
    std::vector<kvo::platform::DirEntry> entries;
    // A folder that can't be listed counts as having no plain file; callers can't tell it from one
    // that holds only sub-folders.
    if (!kvo::platform::listDir(osName(folder).c_str(), &entries)) {
        return false;
    }
    for (const auto& e : entries) {
        if (!e.isDir) {
            return true;
        }
    }
    return false;
}

bool looksLikeMask(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

} // namespace

extern "C" {

// Tries the folders of a ';' separated list in order and stops at the first hit, leaving the full
// name in out. After a miss out holds the last name tried, or an empty string if no element named
// a folder. The caller must provide room in out for the longest joined name.
int searchFile(char* pathList, const char* fileName, char* out)
{
    if (pathList == nullptr || fileName == nullptr || out == nullptr) {
        return -1;
    }
    out[0] = '\0';
    const std::string list = pathList;
    size_t start = 0;
    // The last element sets start to size + 1, which ends the loop: for "a;b" start runs 0, 2, 4.
    // With a trailing ';' start equals the size once, giving an empty element that is skipped.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string element = list.substr(start, end - start);
        start = end + 1;
        if (isEmpty(element.data())) {
            // An empty element names no folder; joined with the name it would probe the root.
            continue;
        }
        createFullName(out, element.c_str(), fileName);
        if (kvo::platform::pathExists(osName(out).c_str())) {
            csOutDbgText(static_cast<int>(BXL_DBG_FILES), "searchFile, Found file %s", out);
            return 0;
        }
        csOutDbgText(static_cast<int>(BXL_DBG_FILES), "searchFile, File %s not found", out);
    }
    return -1;
}

// Returns 0 when the folder holds at least one plain file, and -1 otherwise: for null, for a
// folder that can't be listed, and for one with nothing but sub-folders.
int isDirEmpty(const char* folder)
{
    return folder != nullptr && hasPlainFile(folder) ? 0 : -1;
}

// Removes one folder and, on success, rewrites the caller's buffer to its parent, which
// killDirectory relies on. A failure leaves the name there, less any trailing separator
// removeBackSlash took off.
int removeDirectory(char* folder)
{
    if (folder == nullptr) {
        return -1;
    }
    removeBackSlash(folder);
    // Only plain files are looked for here; a folder with sub-folders goes on to removeDir, whose
    // error becomes -1.
    if (hasPlainFile(folder)) {
        return -1;
    }
    if (kvo::platform::removeDir(osName(folder).c_str()) != 0) {
        return -1;
    }
    // Copied first so that extractDirectory does not read and write the same buffer.
    const std::string path = folder;
    extractDirectory(path.c_str(), folder);
    return 0;
}

int removeFiles(const char* mask)
{
    if (mask == nullptr) {
        return -1;
    }
    std::string folder, pattern;
    splitMask(mask, folder, pattern);
    std::vector<kvo::platform::DirEntry> entries;
    if (!kvo::platform::listDir(osName(folder.c_str()).c_str(), &entries)) {
        // A folder that can't be listed offers nothing to delete, and that counts as success.
        return 0;
    }
    for (const auto& e : entries) {
        // Listed names are converted with fromOsName before matching, and the joined name goes
        // back through osName for the delete.
        if (e.isDir || !kvo::platform::matchMask(pattern.c_str(), fromOsName(e.name).c_str())) {
            continue;
        }
        if (kvo::platform::removeFile(osName(join(folder, fromOsName(e.name)).c_str()).c_str()) != 0) {
            // The first failed delete ends the run; files already deleted stay deleted.
            return -1;
        }
    }
    return 0;
}

int killDirectory(char* path)
{
    if (path == nullptr) {
        return -1;
    }
    removeBackSlash(path);
    const std::string p = path;
    std::string folder, last;
    splitMask(p, folder, last);
    if (!kvo::platform::isFolder(osName(p.c_str()).c_str()) &&
        (looksLikeMask(last) || kvo::platform::pathExists(osName(p.c_str()).c_str()))) {
        if (removeFiles(p.c_str()) != 0) {
            return -1;
        }
        std::string dir = folder;
        const int rc = removeDirectory(dir.data());
        if (rc == 0) {
            // removeDirectory has put the parent into dir, so path becomes the same mask one level
            // up, ready for another call.
            const std::string parent = dir.c_str();
            createFullName(path, parent.c_str(), last.c_str());
        }
        return rc;
    }
    return removeDirectory(path);
}

int makeDirectory(const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    std::string part(std::string(path).size() + 2, '\0');
    // Walks the path from its first part down, so each parent exists before its child is made. A
    // result below the level asked for means the path has no more parts. Folders already present
    // are passed over, so a repeated call succeeds.
    for (int level = 0;; ++level) {
        const int reached = getDirPart(path, level, part.data());
        if (reached < level) {
            return 0;
        }
        const std::string p = part.c_str();
        // Roots (a drive root or the file-system root) are never created.
        const bool root =
            p == "/" || p == "\\" || (p.size() == 3 && p[1] == ':') || (p.size() == 2 && p[1] == ':');
        if (root || kvo::platform::isFolder(osName(p.c_str()).c_str())) {
            continue;
        }
        const int err = kvo::platform::makeDir(osName(p.c_str()).c_str());
        if (err != 0) {
            // Kept for checkDir, which fetches it through getLastFError for the journal. Folders
            // made at earlier levels are not removed.
            setLastError(err);
            return -1;
        }
    }
}

int checkDir(char* path, bool create, bool expand)
{
    // A null or empty path passes as valid, and nothing is created.
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    if (!kvo::platform::isFolder(osName(path).c_str())) {
        if (!create) {
            return -1;
        }
        if (makeDirectory(path) != 0) {
            const int err = getLastFError();
            journalOs(err, "Ошибка создания каталога \"%s\"", path);
            return -1;
        }
    }
    if (expand) {
        const std::string full = kvo::platform::absolutePath(path);
        // With expand set, the caller's buffer must hold up to 2049 bytes, terminator included. An
        // empty or longer result leaves path unchanged, and the call still succeeds.
        if (!full.empty() && full.size() <= 2048) {
            std::string(full).copy(path, full.size());
            path[full.size()] = '\0';
        }
    }
    return 0;
}

unsigned getFree(int drive)
{
    (void)drive;
    const std::int64_t n = kvo::platform::freeSpace(".");
    // A failed query gives 0, the same answer as a full disk.
    if (n < 0) {
        return 0;
    }
    // The count is 32-bit; a larger free space is reported as the largest count rather than wrapping
    // round to a small number that would make callers believe the disk is full.
    return n > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<unsigned>(n);
}

// True means the free space is known and smaller than size; a failed query gives false.
bool checkFree(const char* path, unsigned size)
{
    std::string p = path != nullptr && path[0] != '\0' ? path : ".";
    // The nearest existing folder of the path decides the file system.
    while (!kvo::platform::pathExists(osName(p.c_str()).c_str())) {
        std::string dir(p.size() + 1, '\0');
        extractDirectory(p.c_str(), dir.data());
        dir.resize(std::char_traits<char>::length(dir.c_str()));
        // Without this stop, a path that extractDirectory can't shorten further would loop
        // forever.
        if (dir.empty() || dir == p) {
            p = ".";
            break;
        }
        p = dir;
    }
    const std::int64_t n = kvo::platform::freeSpace(osName(p.c_str()).c_str());
    return n >= 0 && n < static_cast<std::int64_t>(size);
}

int moveFilesTo(const char* srcFolder, const char* dstFolder, const char* mask, bool stopOnError)
{
    if (srcFolder == nullptr || dstFolder == nullptr) {
        return kErrNotFound;
    }
    const std::string pattern = mask != nullptr ? mask : "*.*";
    std::vector<kvo::platform::DirEntry> entries;
    kvo::platform::listDir(osName(srcFolder).c_str(), &entries);
    int moved = 0;
    int last = 0;
    // Only plain files move: a sub-folder matched by the mask is passed over, neither moved nor
    // counted as a failure.
    for (const auto& e : entries) {
        if (e.isDir || !kvo::platform::matchMask(pattern.c_str(), fromOsName(e.name).c_str())) {
            continue;
        }
        // moveFileTo copies the file and deletes the source only after the copy succeeded.
        last = moveFileTo(join(srcFolder, fromOsName(e.name)).c_str(), dstFolder);
        if (last == 0) {
            ++moved;
        } else if (stopOnError) {
            // Leaving here keeps last non-zero, so the caller gets the error code instead of the
            // number of files moved.
            break;
        }
    }
    return last != 0 ? last : moved;
}

} // extern "C"
