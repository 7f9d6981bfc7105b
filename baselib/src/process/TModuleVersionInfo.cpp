// Version information read from a module file's version record.
#include "baselib/TModuleVersionInfo.h"

#include "system_text_impl.h"
#include <baselib/byte_order.h>

#include <platform/process_info.h>
#include <platform/version_info.h>

#include <cstdio>
#include <cstring>

namespace {

// Reads a module file's version record once and answers later queries from the copy. Init checks
// the record's size and signature, then keeps the fixed fields, the translation word and the
// string area; the getters give nothing unless that succeeded. getFileVerInfo takes the numbers
// from the fixed fields and, for a file without them, asks the module's "DllGetVersion" export.
std::uint32_t load32(const char* p)
{
    return kvo::bytes::loadLe32(reinterpret_cast<const std::uint8_t*>(p));
}

// The first 8 bytes of the record are skipped. The fixed part is 13 words, or 52 bytes, so the
// translation word lies at 60 and the strings begin at 64.
constexpr std::size_t kFixedOffset = 8;
constexpr std::size_t kTranslationOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr std::size_t kStringsOffset = kTranslationOffset + 4;

} // namespace

TModuleVersionInfo::TModuleVersionInfo(void* module)
{
    const std::string path = kvo::text::fromFileName(kvo::platform::moduleHandlePath(module));
    // A constructor cannot return the result of Init; a failure shows later as a null
    // GetFixedInfo.
    Init(path.c_str());
}

TModuleVersionInfo::TModuleVersionInfo(const char* fileName)
{
    Init(fileName);
}

bool TModuleVersionInfo::Init(const char* fileName)
{
    // All state is cleared first, so a failed Init on a used object does not leave the previous
    // file's data behind.
    block_.clear();
    valid_ = false;
    fixed_ = VS_FIXEDFILEINFO{};
    translation_ = 0;
    if (fileName == nullptr) {
        return false;
    }
    std::string record;
    const std::string path = kvo::text::toFileName(fileName);
    // Requires at least one byte of string area, which also keeps the fixed-offset reads below
    // inside the record.
    if (!kvo::platform::readVersionSection(path.c_str(), &record) || record.size() < kStringsOffset + 1) {
        return false;
    }
    std::uint32_t words[13];
    for (int i = 0; i < 13; ++i) {
        // Each word is loaded as little-endian from bytes, so neither the host's byte order nor
        // the record's alignment matters.
        words[i] = load32(record.data() + kFixedOffset + 4 * i);
    }
    if (words[0] != kvo::platform::kFixedSignature) {
        return false;
    }
    std::memcpy(&fixed_, words, sizeof fixed_);
    translation_ = load32(record.data() + kTranslationOffset);
    block_ = record.substr(kStringsOffset);
    block_ += '\0'; // the string area always ends, whatever the file holds
    // The first zero ends a last string that was cut off; this second one gives the empty key at
    // which GetInfoString stops.
    block_ += '\0';
    valid_ = true;
    return true;
}

const VS_FIXEDFILEINFO* TModuleVersionInfo::GetFixedInfo() const
{
    return valid_ ? &fixed_ : nullptr;
}

bool TModuleVersionInfo::GetInfoString(const char* name, const char*& value, unsigned translation) const
{
    // Translation 0 accepts whatever the record has; any other value must equal its single
    // translation word.
    if (!valid_ || name == nullptr || (translation != 0 && translation != translation_)) {
        return false;
    }
    std::size_t pos = 0;
    // The area holds key and value in turn, each ended by a zero, and an empty key ends the list.
    // In "A\0x\0B\0y\0" a search for B reads its key at 4 and its value at 6.
    while (pos < block_.size() && block_[pos] != '\0') {
        const char* key = block_.c_str() + pos;
        pos += std::strlen(key) + 1;
        if (pos >= block_.size()) {
            break;
        }
        const char* v = block_.c_str() + pos;
        pos += std::strlen(v) + 1;
        if (std::strcmp(key, name) == 0) {
            // The result points into block_, so it lasts only until the next Init or the end of
            // this object. When the key is not found, value is left untouched.
            value = v;
            return true;
        }
    }
    return false;
}

// This and the getters after it differ only in the key; the rules of GetInfoString for
// translation, lifetime and a missing key hold for them too.
bool TModuleVersionInfo::GetFileDescription(const char*& v, unsigned t) const
{
    return GetInfoString("FileDescription", v, t);
}
bool TModuleVersionInfo::GetFileVersion(const char*& v, unsigned t) const
{
    return GetInfoString("FileVersion", v, t);
}
bool TModuleVersionInfo::GetInternalName(const char*& v, unsigned t) const
{
    return GetInfoString("InternalName", v, t);
}
bool TModuleVersionInfo::GetLegalCopyright(const char*& v, unsigned t) const
{
    return GetInfoString("LegalCopyright", v, t);
}
bool TModuleVersionInfo::GetOriginalFilename(const char*& v, unsigned t) const
{
    return GetInfoString("OriginalFilename", v, t);
}
bool TModuleVersionInfo::GetProductName(const char*& v, unsigned t) const
{
    return GetInfoString("ProductName", v, t);
}
bool TModuleVersionInfo::GetProductVersion(const char*& v, unsigned t) const
{
    return GetInfoString("ProductVersion", v, t);
}
bool TModuleVersionInfo::GetSpecialBuild(const char*& v, unsigned t) const
{
    return GetInfoString("SpecialBuild", v, t);
}

void TModuleVersionInfo::GetLanguageName(unsigned language, char* buf, int size)
{
    if (buf == nullptr || size <= 0) {
        return;
    }
    const char* name = "Language Neutral";
    // Only the low half names the language, so a whole translation word may be passed: 0x04B00419
    // is handled as 0x0419.
    switch (language & 0xFFFF) {
    case 0x0409:
        name = "English (United States)";
        break;
    case 0x0419:
        name = "Русский";
        break;
    case 0x0422:
        name = "Українська";
        break;
    default:
        break;
    }
    std::snprintf(buf, static_cast<std::size_t>(size), "%s", name);
}

FILETIME TModuleVersionInfo::GetFileDate() const
{
    // FILETIME takes its low half first, hence LS before MS. Without a valid record the date is
    // zero.
    return FILETIME{valid_ ? fixed_.dwFileDateLS : 0u, valid_ ? fixed_.dwFileDateMS : 0u};
}

namespace {

// The version record a module without a version section may give through "DllGetVersion".
struct DllVersionInfo
{
    std::uint32_t cbSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformID;
};
// The called module fills this record by its binary layout, so padding or an extra field would
// break the exchange.
static_assert(sizeof(DllVersionInfo) == 20, "the DllGetVersion record is 20 bytes");

using DllGetVersionFunc = std::int32_t (*)(DllVersionInfo*);

} // namespace

// Writes to v only on success, so after false the caller's values are unchanged.
bool getFileVerInfo(const char* fileName, TCModuleVersionInfo* v)
{
    if (fileName == nullptr || v == nullptr) {
        return false;
    }
    const TModuleVersionInfo info(fileName);
    if (const VS_FIXEDFILEINFO* f = info.GetFixedInfo()) {
        // Each 32-bit half packs two numbers: 0x000A0002 in the MS half gives major 10 and minor
        // 2.
        v->major = f->dwFileVersionMS >> 16;
        v->minor = f->dwFileVersionMS & 0xFFFF;
        v->release = f->dwFileVersionLS >> 16;
        v->build = f->dwFileVersionLS & 0xFFFF;
        return true;
    }
    std::string name = fileName;
    // The module is looked up by its bare file name, so the directory is cut off after the last
    // separator of either kind.
    const auto sep = name.find_last_of("/\\");
    if (sep != std::string::npos) {
        name.erase(0, sep + 1);
    }
    const std::string file = kvo::text::toFileName(name);
    auto fn =
        reinterpret_cast<DllGetVersionFunc>(kvo::platform::loadedModuleExport(file.c_str(), "DllGetVersion"));
    if (fn == nullptr) {
        return false;
    }
    DllVersionInfo d{};
    // By the DllGetVersion convention the caller states the record's size before the call, and a
    // result of 0 means success.
    d.cbSize = sizeof d;
    if (fn(&d) != 0) {
        return false;
    }
    // The record has no release number: it is 0.
    v->major = d.dwMajorVersion;
    v->minor = d.dwMinorVersion;
    v->release = 0;
    v->build = d.dwBuildNumber;
    return true;
}
