// Where a piece of per-user state lives in the registry (root, key path, value name), and the
// value functions that read and write one value through an open TRegistry with plain results.
#pragma once

#include "components/registry/TRegistry.h"

#include <baselib/TCString.h>

class TCStringList;

/// The registry roots, in their stored order.
enum TRegRootKeys {
    hkCLASSES_ROOT,
    hkCURRENT_USER,
    hkLOCAL_MACHINE,
    hkUSERS,
    hkPERFORMANCE_DATA,
    hkCURRENT_CONFIG,
    hkDYN_DATA,
};

/// The predefined key of a root: HKEY_CLASSES_ROOT + k.
HKEY mkRootKey(TRegRootKeys k);

class TRegistryInfo
{
public:
    /// Root current user, empty key and value name.
    TRegistryInfo() = default;
    explicit TRegistryInfo(const TCString& valueName) : valueName_(valueName) {}

    TRegRootKeys RootKey() const { return root_; }
    const TCString& Key() const { return key_; }
    const TCString& ValueName() const { return valueName_; }
    void SetRootKey(TRegRootKeys root) { root_ = root; }
    void SetKey(const TCString& key) { key_ = key; }
    void SetValueName(const TCString& name) { valueName_ = name; }

private:
    TRegRootKeys root_ = hkCURRENT_USER;
    TCString key_;
    TCString valueName_;
};

/// Value names (those a string list derives included) take at most this many bytes with their
/// terminator; a longer one is refused with -1.
inline constexpr int kRegValueNameBuffer = 128;
/// Characters of one string-list item read back.
inline constexpr int kRegListItemLength = 1024;

// The value functions: reg is a TRegistry with the key open; each answers 0 on success and -1 on
// any failure (a registry exception included), and raises nothing.

int regWriteInt(TRegistry* reg, const char* name, int value);
/// A missing value, or one that cannot be read as an integer, sets out to def and answers -1.
int regReadInt(TRegistry* reg, const char* name, int& out, int def);
int regWriteString(TRegistry* reg, const char* name, const char* text);
/// Reads a string value into buffer of length bytes: at most length - 1 characters and a
/// terminator. A missing value copies def (when given, cut likewise) and answers -1.
int regReadString(TRegistry* reg, const char* name, char* buffer, int length, const char* def);
int regWriteBin(TRegistry* reg, const char* name, const void* data, unsigned size);
/// Reads a binary value of at most size bytes into buffer; a missing value, one of another type
/// or a larger one answers -1.
int regReadBin(TRegistry* reg, const char* name, void* buffer, unsigned size);
/// Writes listName_Count and then listName_Value_<i> for every string, stopping at the first
/// failure.
int regWriteStringList(TRegistry* reg, const char* listName, const TCStringList* list);
/// Empties the list, then reads listName_Count (a failure answers -1 with the list empty) and the
/// items in order, each of up to kRegListItemLength characters; stops at the first failure,
/// keeping the items read.
int regReadStringList(TRegistry* reg, const char* listName, TCStringList* list);
/// Whether the key exists and opens for reading under root (null: HKEY_CURRENT_USER).
bool existRegistryEntry(const char* key, HKEY root = 0);
