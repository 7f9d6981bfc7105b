// The registry object of the components: one open key of the per-user registry at a time, its
// values read and written by name, failures raised as ERegistryException. Key handles are the
// platform's (HKEY_CURRENT_USER is the only root that holds anything).
#pragma once

#include <baselib/TCString.h>
#include <platform/registry.h>

#include <stdexcept>

using HKEY = kvo::platform::RegKey;

inline constexpr HKEY HKEY_CLASSES_ROOT = kvo::platform::kRegClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = kvo::platform::kRegCurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = kvo::platform::kRegLocalMachine;
inline constexpr HKEY HKEY_USERS = kvo::platform::kRegUsers;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = kvo::platform::kRegPerformanceData;
inline constexpr HKEY HKEY_CURRENT_CONFIG = kvo::platform::kRegCurrentConfig;
inline constexpr HKEY HKEY_DYN_DATA = kvo::platform::kRegDynData;

/// A failed value read or write of TRegistry; what() names the value (UTF-8).
class ERegistryException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Types of registry data as TRegistry reports them.
enum TRegDataType {
    rdUnknown,
    rdString,
    rdExpandString,
    rdInteger,
    rdBinary,
};

class TRegistry
{
public:
    /// Root HKEY_CURRENT_USER, no key open.
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return root_; }
    /// Changes the root (closing the open key).
    void SetRootKey(HKEY root);
    /// The open key's path, empty without one.
    const TCString& CurrentPath() const { return path_; }
    HKEY CurrentKey() const { return key_; }

    /// Opens a key for reading and writing, creating it when canCreate; a path starting with "\"
    /// is taken from the root, any other from the open key (or the root). False on failure.
    bool OpenKey(const char* key, bool canCreate);
    /// Opens an existing key for reading only.
    bool OpenKeyReadOnly(const char* key);
    void CloseKey();
    /// Whether the key (a path as for OpenKey) exists.
    bool KeyExists(const char* key);
    /// Whether the open key holds the value.
    bool ValueExists(const char* name);
    /// The value's type (rdUnknown when it is missing) and data size (-1 when it is missing).
    TRegDataType GetDataType(const char* name);
    int GetDataSize(const char* name);

    /// Writes raise ERegistryException without an open key or when the store refuses.
    void WriteString(const char* name, const char* value);
    void WriteInteger(const char* name, int value);
    void WriteBinaryData(const char* name, const void* data, int size);
    /// A missing value reads as the empty text; a value of another type raises.
    TCString ReadString(const char* name);
    /// A missing value or one of another type raises.
    int ReadInteger(const char* name);
    /// Copies a binary value into buffer and answers its size; a missing value answers 0; a value
    /// of another type or larger than size raises.
    int ReadBinaryData(const char* name, void* buffer, int size);

private:
    bool open(const char* key, bool canCreate, bool writable);
    bool readValue(const char* name, kvo::platform::RegValue* out);
    void write(const char* name, kvo::platform::RegType type, const void* data, std::size_t size);

    HKEY root_ = HKEY_CURRENT_USER;
    HKEY key_ = 0;
    TCString path_;
};
