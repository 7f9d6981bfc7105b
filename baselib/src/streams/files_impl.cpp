// The file layer's shared helpers: names and error texts at the system-call edge, journal lines and the
// atomic save.
#include "files_impl.h"

#include <baselib/file_handles.h>
#include <baselib/journal.h>

#include "system_text_impl.h"

#include <platform/file_system.h>
#include <platform/files.h>

#include <cstdarg>
#include <cstdio>

namespace baselib_files {

std::string osName(const char* name)
{
    return name != nullptr ? kvo::text::toFileName(name) : std::string();
}

std::string fromOsName(const std::string& name)
{
    return kvo::text::fromFileName(name);
}

std::string osErrorText(int err)
{
    return kvo::text::fromFileName(kvo::platform::errorText(err));
}

void journalOs(int err, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = kvo::text::vformat(fmt, args);
    va_end(args);
    BX_HLogFmtText(static_cast<int>(bxl::osStatus(err)), "%s", text.c_str());
}

void displayText(int level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = kvo::text::vformat(fmt, args);
    va_end(args);
    csDisplayDebugText(text.c_str(), level);
}

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int saveFileAtomic(const char* name, int flags, const std::function<int(int handle)>& body)
{
    if (name == nullptr || name[0] == '\0') {
        return kErrOpen;
    }
    // Through a symbolic link the file it points to is replaced; the link stays.
    const std::string osname = kvo::platform::resolvedPath(osName(name).c_str());

    // The existing target is opened as the plain write would have opened it: its share lock keeps
    // concurrent savers and exclusive holders out, and a read-only target is refused as before.
    int old = 0;
    if (kvo::platform::pathExists(osname.c_str())) {
        old = openFile(name, (flags | kOpenReadWrite) & ~(kOpenTruncate | kOpenCreate));
        if (old < 0) {
            return old;
        }
    }

    std::string tempName;
    int err = 0;
    const int tmp = kvo::platform::fileCreateTempBeside(osname.c_str(), &tempName, &err);
    if (tmp < 0) {
        journalOs(err, "Создание файла \"%s\". Системная ошибка %d: %s", name, err, osErrorText(err).c_str());
        closeFile(old);
        return kErrOpen;
    }
    registerHandle(tmp);

    int rc = body(tmp);
    if (rc == 0) {
        err = kvo::platform::fileSync(tmp);
        if (err != 0) {
            journalOs(err, "Запись файла \"%s\". Системная ошибка %d: %s", name, err,
                      osErrorText(err).c_str());
            rc = kErrShortWrite;
        }
    }
    closeFile(tmp);
    if (rc == 0) {
        err = kvo::platform::renameFile(tempName.c_str(), osname.c_str());
        if (err != 0) {
            journalOs(err, "Запись файла \"%s\". Системная ошибка %d: %s", name, err,
                      osErrorText(err).c_str());
            rc = kErrShortWrite;
        } else {
            kvo::platform::dirSync(folderOf(osname).c_str());
        }
    }
    if (rc != 0) {
        kvo::platform::removeFile(tempName.c_str());
    }
    closeFile(old);
    return rc;
}

} // namespace baselib_files
