// Configuration in a private-profile ini file over the platform's profile reader and writer.
#include <pkiapi/TCIniFile.h>

#include "os_names_impl.h"

#include <baselib/TCString.h>
#include <platform/profile_ini.h>

#include <cstring>

namespace {

// Copies at most room - 1 characters of text and a NUL.
void copyCut(char* dest, const char* text, unsigned room)
{
    // room must be at least 1, since room - 1 would wrap at 0. With room 4, "abcdef" gives n = 3
    // and is stored as "abc" plus the NUL.
    const std::size_t n = text != nullptr ? ::strnlen(text, room - 1) : 0;
    std::memcpy(dest, text != nullptr ? text : "", n);
    dest[n] = '\0';
}

} // namespace

// A refused or null path leaves path_ empty, and the read and write methods then return false
// without reaching the platform. A long section name is cut instead.
TCIniFile::TCIniFile(const char* path, const char* section) : path_{}, section_{}
{
    // A path too long for the array is refused whole: cutting it would name another file.
    if (path != nullptr && std::strlen(path) < kMaxPath) {
        copyCut(path_, path, kMaxPath);
    }
    copyCut(section_, section, kMaxPath);
}

bool TCIniFile::writeInt(const char* key, int value)
{
    // Negative values are written as their unsigned form, so with a 32-bit int -1 becomes
    // 4294967295, which readUInt() can read back.
    return writeString(key, TCString(static_cast<unsigned>(value), 10).c_str());
}

bool TCIniFile::readUInt(const char* key, unsigned* value, unsigned def)
{
    char text[64] = {};
    if (value == nullptr) {
        return false;
    }
    // With no default text, a missing key and an empty value both read as length 0, and both end
    // in def with a false result.
    if (readString(key, text, sizeof text, nullptr)) {
        return TCString(text).asUInt(*value, def, 10);
    }
    *value = def;
    return false;
}

bool TCIniFile::readStruct(const char* key, void* buf, unsigned size)
{
    if (buf == nullptr) {
        return false;
    }
    // Cleared before the other checks, so the caller gets zeros rather than old bytes even when
    // the read is refused.
    std::memset(buf, 0, size);
    if (path_[0] == '\0' || key == nullptr) {
        return false;
    }
    return kvo::platform::readProfileStruct(section_, key, buf, size, kvo::pkiapi::toOsName(path_).c_str());
}

bool TCIniFile::writeStruct(const char* key, const void* buf, unsigned size)
{
    if (path_[0] == '\0' || key == nullptr) {
        return false;
    }
    return kvo::platform::writeProfileStruct(section_, key, buf, size, kvo::pkiapi::toOsName(path_).c_str());
}

bool TCIniFile::readString(const char* key, char* buf, unsigned size, const char* def)
{
    if (path_[0] == '\0' || key == nullptr || buf == nullptr || size == 0) {
        return false;
    }
    // Success means a non-empty result, so a missing key with a non-empty def still returns true.
    return kvo::platform::readProfileString(section_, key, def != nullptr ? def : "", buf, size,
                                            kvo::pkiapi::toOsName(path_).c_str()) > 0;
}

bool TCIniFile::writeString(const char* key, const char* text)
{
    if (path_[0] == '\0' || key == nullptr || text == nullptr) {
        return false;
    }
    return kvo::platform::writeProfileString(section_, key, text, kvo::pkiapi::toOsName(path_).c_str());
}

bool TCIniFile::hasKeys()
{
    if (path_[0] == '\0') {
        return false;
    }
    return kvo::platform::profileSectionHasKeys(section_, kvo::pkiapi::toOsName(path_).c_str());
}

bool TCIniFile::isOpen()
{
    // No file is held open between calls, as each operation passes the path anew; true therefore
    // says nothing about whether the path is usable.
    return true;
}

bool TCIniFile::setSection(const char* name)
{
    copyCut(section_, name, kMaxPath);
    return true;
}

TCString TCIniFile::section()
{
    return TCString(section_);
}
