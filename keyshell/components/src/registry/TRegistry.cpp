// The registry object over the platform's registry store.
#include "components/registry/TRegistry.h"

#include <cstring>
#include <string>

using namespace kvo::platform;

namespace {

// Keeps one registry key open under a chosen root and reads and writes typed values in it. A
// caller sets the root, opens a key, then names values; the open key and its path are shared state
// on which relative openings build. An opening that fails returns false, while a failed write or a
// value of the wrong type throws ERegistryException. A missing value reads as an empty string or
// as no bytes, but throws when an integer is asked for.
[[noreturn]] void raise(const char* what, const char* name)
{
    throw ERegistryException(std::string(what) + " '" +
                             TCString(name != nullptr ? name : "", sctAnsiToUtf8).c_str() + "'");
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(HKEY root)
{
    // The open key and its path belong to the old root, so they go before the root changes.
    CloseKey();
    root_ = root;
}

bool TRegistry::open(const char* key, bool canCreate, bool writable)
{
    if (key == nullptr) {
        return false;
    }
    // A relative path goes on from the open key.
    const bool absolute = key[0] == '\\';
    // With "\Software" open, "App" becomes "\Software\App"; with no key open, a relative path
    // starts at the root.
    const TCString path = absolute || path_.length() == 0 ? TCString(key) : path_ + "\\" + key;
    HKEY opened = 0;
    const int err = canCreate ? regCreateKey(root_, path.c_str(), writable, &opened)
                              : regOpenKey(root_, path.c_str(), writable, &opened);
    if (err != 0) {
        return false;
    }
    // The old key is closed only now, so a failed opening leaves it and its path in use. CloseKey
    // empties path_, hence the local copy.
    CloseKey();
    key_ = opened;
    path_ = path;
    return true;
}

bool TRegistry::OpenKey(const char* key, bool canCreate)
{
    return open(key, canCreate, true);
}

bool TRegistry::OpenKeyReadOnly(const char* key)
{
    return open(key, false, false);
}

void TRegistry::CloseKey()
{
    if (key_ != 0) {
        regCloseKey(key_);
        key_ = 0;
        path_ = "";
    }
}

bool TRegistry::KeyExists(const char* key)
{
    if (key == nullptr) {
        return false;
    }
    const bool absolute = key[0] == '\\';
    const TCString path = absolute || path_.length() == 0 ? TCString(key) : path_ + "\\" + key;
    return regKeyExists(root_, path.c_str());
}

bool TRegistry::readValue(const char* name, RegValue* out)
{
    // No open key counts as a missing value, so the readers need no check of their own.
    return key_ != 0 && regQueryValue(key_, name, out) == 0;
}

bool TRegistry::ValueExists(const char* name)
{
    RegValue v;
    return readValue(name, &v);
}

TRegDataType TRegistry::GetDataType(const char* name)
{
    RegValue v;
    if (!readValue(name, &v)) {
        return rdUnknown;
    }
    switch (v.type) {
    case RegType::String:
        return rdString;
    case RegType::Dword:
        return rdInteger;
    case RegType::Binary:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

int TRegistry::GetDataSize(const char* name)
{
    RegValue v;
    if (!readValue(name, &v)) {
        // Tells a missing value from an empty binary one, whose size is 0.
        return -1;
    }
    // A string's size counts its terminator, as the data is stored with one.
    return static_cast<int>(v.data.size()) + (v.type == RegType::String ? 1 : 0);
}

void TRegistry::write(const char* name, RegType type, const void* data, std::size_t size)
{
    if (key_ == 0 || regSetValue(key_, name, type, data, size) != 0) {
        raise("Failed to set data for", name);
    }
}

void TRegistry::WriteString(const char* name, const char* value)
{
    const char* text = value != nullptr ? value : "";
    write(name, RegType::String, text, std::strlen(text));
}

void TRegistry::WriteInteger(const char* name, int value)
{
    const auto v = static_cast<std::uint32_t>(value);
    // Lowest byte first, whatever the machine's own order: 300 is stored as 2C 01 00 00.
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    write(name, RegType::Dword, bytes, sizeof bytes);
}

void TRegistry::WriteBinaryData(const char* name, const void* data, int size)
{
    if (size < 0) {
        // A negative size would turn into a huge one in the cast below.
        raise("Failed to set data for", name);
    }
    write(name, RegType::Binary, data, static_cast<std::size_t>(size));
}

TCString TRegistry::ReadString(const char* name)
{
    RegValue v;
    if (!readValue(name, &v)) {
        return TCString();
    }
    if (v.type != RegType::String) {
        raise("Invalid data type for", name);
    }
    TCString out;
    out.setString(v.data.data(), static_cast<unsigned>(v.data.size()));
    return out;
}

int TRegistry::ReadInteger(const char* name)
{
    RegValue v;
    if (!readValue(name, &v)) {
        raise("Failed to get data for", name);
    }
    if (v.type != RegType::Dword || v.data.size() != 4) {
        raise("Invalid data type for", name);
    }
    std::uint32_t value = 0;
    // Starts from the highest byte, undoing WriteInteger: 2C 01 00 00 gives 0, 0, 1, then 1 * 256
    // + 44 = 300.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
    }
    return static_cast<int>(value);
}

int TRegistry::ReadBinaryData(const char* name, void* buffer, int size)
{
    RegValue v;
    if (!readValue(name, &v)) {
        return 0;
    }
    // A buffer too small throws instead of getting part of the data; a null buffer will do only
    // for an empty value.
    if (v.type != RegType::Binary || size < 0 || v.data.size() > static_cast<std::size_t>(size) ||
        (buffer == nullptr && !v.data.empty())) {
        raise("Invalid data type for", name);
    }
    if (!v.data.empty()) {
        std::memcpy(buffer, v.data.data(), v.data.size());
    }
    return static_cast<int>(v.data.size());
}
