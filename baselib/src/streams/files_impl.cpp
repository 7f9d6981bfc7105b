// The file layer's shared helpers: names and error texts at the system-call edge, journal lines and the
// atomic save.
#include "files_impl.h"

#include <baselib/file_handles.h>
#include <baselib/journal.h>

#include "system_text_impl.h"

#include <platform/file_saves.h>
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

int saveFileAtomic(const char* name, int flags, const std::function<int(int handle)>& body)
{
    if (name == nullptr || name[0] == '\0') {
        return kErrOpen;
    }
    // Through a symbolic link the file it points to is replaced; the link stays. A link that leads
    // nowhere is refused rather than replaced by a plain file.
    std::string osname;
    if (const int err = kvo::platform::saveTargetOf(osName(name).c_str(), &osname); err != 0) {
        setLastError(err);
        journalOs(err, "Открытие файла \"%s\". Системная ошибка %d: %s", name, err, osErrorText(err).c_str());
        return kErrOpen;
    }

    // The existing target is opened as the plain write would have opened it: its share lock keeps
    // concurrent savers and exclusive holders out, and a read-only target is refused as before.
    int old = 0;
    if (kvo::platform::pathExists(osname.c_str())) {
        old = openFile(name, (flags | kOpenReadWrite) & ~(kOpenTruncate | kOpenCreate));
        if (old < 0) {
            return old;
        }
    }

    kvo::platform::AtomicSave save;
    int err = save.begin(osname.c_str());
    if (err != 0) {
        journalOs(err, "Создание файла \"%s\". Системная ошибка %d: %s", name, err, osErrorText(err).c_str());
        closeFile(old);
        return kErrOpen;
    }
    registerHandle(save.fd());
    int rc = body(save.fd());
    forgetHandle(save.fd());
    if (rc == 0) {
        err = save.commit();
        if (err != 0) {
            journalOs(err, "Запись файла \"%s\". Системная ошибка %d: %s", name, err,
                      osErrorText(err).c_str());
            rc = kErrShortWrite;
        }
    }
    save.abandon();
    closeFile(old);
    return rc;
}

} // namespace baselib_files
