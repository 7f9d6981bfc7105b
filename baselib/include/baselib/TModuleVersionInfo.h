// Version information of the system's modules, read from the version record each module file
// carries, without loading the module.
#pragma once

#include <baselib/export.h>
#include <baselib/platform_records.h>
#include <baselib/systime.h>

#include <cstdint>
#include <string>

/// The fixed part of a version record.
using VS_FIXEDFILEINFO = kvo::platform::FixedVersionInfo;

/// Major, minor, release and build numbers of a module.
struct BASELIB_API TCModuleVersionInfo
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t release = 0;
    std::uint32_t build = 0;
};

class BASELIB_API TModuleVersionInfo
{
public:
    /// Reads the record of a loaded module's file (a loader handle; null: the main program).
    explicit TModuleVersionInfo(void* module);
    /// Reads the record of the file (a system text naming it).
    explicit TModuleVersionInfo(const char* fileName);
    ~TModuleVersionInfo() = default;

    /// Reads the file's record; false (and no record kept) when the file has none or it is damaged.
    bool Init(const char* fileName);
    /// The fixed information, or null.
    const VS_FIXEDFILEINFO* GetFixedInfo() const;
    /// Looks the named string up under the translation (0: the record's own); true when found.
    /// value points into this object.
    bool GetInfoString(const char* name, const char*& value, unsigned translation) const;
    bool GetFileDescription(const char*& value, unsigned translation = 0) const;
    bool GetFileVersion(const char*& value, unsigned translation = 0) const;
    bool GetInternalName(const char*& value, unsigned translation = 0) const;
    bool GetLegalCopyright(const char*& value, unsigned translation = 0) const;
    bool GetOriginalFilename(const char*& value, unsigned translation = 0) const;
    bool GetProductName(const char*& value, unsigned translation = 0) const;
    bool GetProductVersion(const char*& value, unsigned translation = 0) const;
    bool GetSpecialBuild(const char*& value, unsigned translation = 0) const;
    /// The name of a language identifier into buf (at most size - 1 characters).
    static void GetLanguageName(unsigned language, char* buf, int size);
    /// The file date of the fixed information (low word then high word).
    FILETIME GetFileDate() const;
    /// language << 16 | code page of the record's strings.
    unsigned GetTranslation() const { return translation_; }

private:
    std::string block_;
    bool valid_ = false;
    VS_FIXEDFILEINFO fixed_{};
    unsigned translation_ = 0;
};

/// The numbers of a module file's version record; failing that, of the "DllGetVersion" export
/// of a loaded module of that file name. False when neither gives them.
BASELIB_API bool getFileVerInfo(const char* fileName, TCModuleVersionInfo* v);
