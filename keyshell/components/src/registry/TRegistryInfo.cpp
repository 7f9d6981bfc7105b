// Registry value functions with plain results over TRegistry.
#include "components/registry/TRegistryInfo.h"

#include <baselib/TCStringList.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Wraps TRegistry calls so that callers get plain results, mostly 0 or -1, in place of
// ERegistryException. Value names are checked against kRegValueNameBuffer before the registry is
// touched, and strings come back through a bounded copy. String lists are built on the
// single-value functions: a count value says how many numbered item values belong to the list.
bool nameFits(const char* name)
{
    return name != nullptr && std::strlen(name) < static_cast<std::size_t>(kRegValueNameBuffer);
}

// Copies text into buffer of length bytes, cut to length - 1 characters.
void copyOut(char* buffer, int length, const char* text, std::size_t n)
{
    // length must be at least 1, because 0 would wrap to a huge room; regReadString checks this
    // first. With length 5 and n 8, room and count are 4, and the terminator goes to buffer[4].
    const std::size_t room = static_cast<std::size_t>(length) - 1;
    const std::size_t count = n < room ? n : room;
    std::memcpy(buffer, text, count);
    buffer[count] = '\0';
}

// The name of one of a list's values: listName and the suffix; false when it does not fit the
// name buffer.
bool listValueName(const char* listName, const std::string& suffix, std::string* out)
{
    *out = std::string(listName != nullptr ? listName : "") + suffix;
    return listName != nullptr && out->size() < static_cast<std::size_t>(kRegValueNameBuffer);
}

} // namespace

HKEY mkRootKey(TRegRootKeys k)
{
    // The enumerator is used as an offset from HKEY_CLASSES_ROOT, so the order of TRegRootKeys has
    // to follow the numbering of the root handles.
    return HKEY_CLASSES_ROOT + static_cast<HKEY>(k);
}

int regWriteInt(TRegistry* reg, const char* name, int value)
{
    if (reg == nullptr || !nameFits(name)) {
        return -1;
    }
    try {
        reg->WriteInteger(name, value);
        return 0;
    } catch (const ERegistryException&) {
        return -1;
    }
}

int regReadInt(TRegistry* reg, const char* name, int& out, int def)
{
    // Set before the checks, so that out holds def on the early return too.
    out = def;
    if (reg == nullptr || !nameFits(name) || !reg->ValueExists(name)) {
        return -1;
    }
    try {
        out = reg->ReadInteger(name);
        return 0;
    } catch (const ERegistryException&) {
        out = def;
        return -1;
    }
}

int regWriteString(TRegistry* reg, const char* name, const char* text)
{
    if (reg == nullptr || !nameFits(name)) {
        return -1;
    }
    try {
        reg->WriteString(name, text);
        return 0;
    } catch (const ERegistryException&) {
        return -1;
    }
}

// Returns 0 only for a value that was read, even if it was cut to fit. A missing value gives -1
// although def, when given, has been copied; with a null def the buffer stays untouched.
int regReadString(TRegistry* reg, const char* name, char* buffer, int length, const char* def)
{
    if (reg == nullptr || buffer == nullptr || length < 1 || !nameFits(name)) {
        return -1;
    }
    try {
        if (!reg->ValueExists(name)) {
            if (def != nullptr) {
                copyOut(buffer, length, def, std::strlen(def));
            }
            return -1;
        }
        const TCString value = reg->ReadString(name);
        copyOut(buffer, length, value.c_str(), value.length());
        return 0;
    } catch (const ERegistryException&) {
        return -1;
    }
}

int regWriteBin(TRegistry* reg, const char* name, const void* data, unsigned size)
{
    // An oversized block is refused whole, while regReadBin only caps the size it asks for.
    if (reg == nullptr || !nameFits(name) || size > kvo::platform::kRegMaxValueSize) {
        return -1;
    }
    try {
        reg->WriteBinaryData(name, data, static_cast<int>(size));
        return 0;
    } catch (const ERegistryException&) {
        return -1;
    }
}

int regReadBin(TRegistry* reg, const char* name, void* buffer, unsigned size)
{
    // A missing value is a failure here: the buffer would otherwise be reported as read.
    if (reg == nullptr || !nameFits(name) || !reg->ValueExists(name)) {
        return -1;
    }
    try {
        const int capped = size > kvo::platform::kRegMaxValueSize
                               ? static_cast<int>(kvo::platform::kRegMaxValueSize)
                               : static_cast<int>(size);
        reg->ReadBinaryData(name, buffer, capped);
        return 0;
    } catch (const ERegistryException&) {
        return -1;
    }
}

int regWriteStringList(TRegistry* reg, const char* listName, const TCStringList* list)
{
    std::string name;
    if (list == nullptr || !listValueName(listName, "_Count", &name)) {
        return -1;
    }
    // The count goes first and the first failure ends the loop. A list "Recent" of two items
    // becomes Recent_Count = 2, Recent_Value_0 and Recent_Value_1. Values left by a longer earlier
    // list are not deleted; the count keeps readers from them.
    int rc = regWriteInt(reg, name.c_str(), list->count());
    for (int i = 0; rc == 0 && i < list->count(); ++i) {
        rc = listValueName(listName, "_Value_" + std::to_string(i), &name)
                 ? regWriteString(reg, name.c_str(), list->at(i)->c_str())
                 : -1;
    }
    return rc;
}

int regReadStringList(TRegistry* reg, const char* listName, TCStringList* list)
{
    if (list == nullptr) {
        return -1;
    }
    // Emptied before the first read, so a failure leaves only the items read by this call, never
    // old ones.
    list->freeAll();
    std::string name;
    if (!listValueName(listName, "_Count", &name)) {
        return -1;
    }
    int count = 0;
    int rc = regReadInt(reg, name.c_str(), count, 0);
    // Room for kRegListItemLength characters and the terminator.
    std::string item(static_cast<std::size_t>(kRegListItemLength) + 1, '\0');
    // A stored count of zero or less skips the loop and returns 0 with an empty list.
    for (int i = 0; rc == 0 && i < count; ++i) {
        rc = listValueName(listName, "_Value_" + std::to_string(i), &name)
                 ? regReadString(reg, name.c_str(), item.data(), kRegListItemLength + 1, nullptr)
                 : -1;
        if (rc == 0) {
            // The buffer is reused for each item; c_str() ends at the terminator just written,
            // which hides the tail of a longer earlier item.
            list->add(item.c_str());
        }
    }
    return rc;
}

bool existRegistryEntry(const char* key, HKEY root)
{
    TRegistry reg;
    // A zero root stands for HKEY_CURRENT_USER. The result tells whether the key opens for
    // reading, not whether it holds values.
    reg.SetRootKey(root != 0 ? root : HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(key);
}
