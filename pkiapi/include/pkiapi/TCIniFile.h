// Configuration in a private-profile ini file: the section and file path are kept with the object and
// every operation reads or writes the file itself.
#pragma once

#include <pkiapi/TCBaseCFGFile.h>
#include <pkiapi/export.h>

/// An ini file read and written with the Windows private-profile rules (names ignore case, ';'
/// comments, quotes stripped, values cut to the buffer, structures as hexadecimal bytes plus a
/// checksum byte). Every operation that reaches the file returns false at once when the path is
/// empty. Writes replace the file whole, so a failed write leaves the old one.
class PKIAPI_API TCIniFile : public TCBaseCFGFile
{
public:
    /// Room of the path and section arrays, with the NUL.
    static constexpr unsigned kMaxPath = 260;

    /// path: the file (code page 1251); a path of kMaxPath characters or more is refused (the
    /// object keeps an empty path) rather than cut to another file's name. section: the current
    /// section, cut to kMaxPath - 1 characters. Null texts are empty.
    TCIniFile(const char* path, const char* section);
    ~TCIniFile() = default;
    TCIniFile(const TCIniFile&) = default;
    TCIniFile& operator=(const TCIniFile&) = default;

    bool writeInt(const char* key, int value) override;
    bool readUInt(const char* key, unsigned* value, unsigned def) override;
    /// Zero-fills buf, then reads the structure; true only when its length and checksum match.
    bool readStruct(const char* key, void* buf, unsigned size) override;
    bool writeStruct(const char* key, const void* buf, unsigned size) override;
    bool readString(const char* key, char* buf, unsigned size, const char* def) override;
    bool writeString(const char* key, const char* text) override;
    bool hasKeys() override;
    /// Always true.
    bool isOpen() override;
    /// Copies at most kMaxPath - 1 characters of name; true.
    bool setSection(const char* name) override;
    TCString section() override;

    const char* path() const { return path_; }

private:
    char path_[kMaxPath];
    char section_[kMaxPath];
};
