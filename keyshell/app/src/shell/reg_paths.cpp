// Registry text values by dotted path over the platform's registry store.
#include "app/shell/reg_paths.h"

#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <platform/registry.h>

#include <cstring>

using namespace kvo::platform;

namespace {

// Reads and writes string values in the registry, addressed either by an open key or by a dotted
// path. The path functions split the path, open the key, hand over to the key-level functions and
// close the key again. Callers of openRegKey or openRegPath must close the key themselves with
// closeRegKey.
void copyText(char* buffer, int size, const char* text, std::size_t n)
{
    if (buffer == nullptr || size < 1 || text == nullptr) {
        return;
    }
    // Leaves one byte for the terminator: with size 8 and n 10, 7 bytes are copied and the zero
    // goes to index 7.
    const std::size_t count = n < static_cast<std::size_t>(size) - 1 ? n : static_cast<std::size_t>(size) - 1;
    std::memcpy(buffer, text, count);
    buffer[count] = '\0';
}

} // namespace

bool openRegKey(HKEY root, const char* subKey, HKEY* keyOut, unsigned flags)
{
    if (keyOut == nullptr) {
        return false;
    }
    // The read flag wins over the create flag: a read-only open never creates a key or shows a
    // message.
    const bool readOnly = (flags & kRegOpenRead) != 0;
    int err = regOpenKey(root, subKey, !readOnly, keyOut);
    if (err != 0 && !readOnly && (flags & kRegOpenCreate) != 0) {
        err = regCreateKey(root, subKey, true, keyOut);
        if (err != 0) {
            const auto code = static_cast<int>(bxl::osStatus(err));
            bxlShowErrorMessage(0, code, false, "%s", BRTL_GetTextMessage(code));
        }
    }
    return err == 0;
}

void closeRegKey(HKEY key)
{
    regCloseKey(key);
}

bool readRegString(HKEY key, const char* valueName, char* buffer, int size, const char* defaultText)
{
    RegValue v;
    if (buffer == nullptr || size < 1) {
        return false;
    }
    // A value must leave room for the terminator, so an 8-byte buffer takes at most 7 bytes. A
    // longer value counts as unreadable, whereas a long default is cut to fit.
    if (regQueryValue(key, valueName, &v) != 0 || v.type != RegType::String ||
        v.data.size() >= static_cast<std::size_t>(size)) {
        if (defaultText != nullptr) {
            copyText(buffer, size, defaultText, std::strlen(defaultText));
        }
        // False even when the default was copied, so the caller can tell it from a stored value.
        return false;
    }
    copyText(buffer, size, v.data.data(), v.data.size());
    return true;
}

bool writeRegString(HKEY key, const char* valueName, const char* text)
{
    const char* t = text != nullptr ? text : "";
    return regSetValue(key, valueName, RegType::String, t, std::strlen(t)) == 0;
}

bool openRegPath(HKEY root, const char* path, TCString* valueNameOut, HKEY* keyOut, unsigned flags)
{
    if (path == nullptr || valueNameOut == nullptr) {
        return false;
    }
    // The last dot separates the value name: "a.b.c" gives key "a.b" and value "c". A path without
    // a dot, or with nothing before or after it, is refused.
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot == path || dot[1] == '\0') {
        return false;
    }
    TCString keyPath;
    keyPath.setString(path, static_cast<unsigned>(dot - path));
    *valueNameOut = dot + 1;
    return openRegKey(root != 0 ? root : HKEY_CURRENT_USER, keyPath.c_str(), keyOut, flags);
}

bool writeRegPathString(const char* path, const char* text, HKEY root)
{
    TCString name;
    HKEY key = 0;
    if (!openRegPath(root, path, &name, &key, kRegOpenCreate)) {
        return false;
    }
    const bool ok = writeRegString(key, name.c_str(), text);
    closeRegKey(key);
    return ok;
}

bool readRegPathString(const char* path, char* buffer, int size, const char* defaultText, HKEY root)
{
    TCString name;
    HKEY key = 0;
    if (!openRegPath(root, path, &name, &key, kRegOpenRead)) {
        return false;
    }
    const bool ok = readRegString(key, name.c_str(), buffer, size, defaultText);
    closeRegKey(key);
    return ok;
}
