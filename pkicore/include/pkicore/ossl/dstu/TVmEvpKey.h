// Key holder: owns one crypto-library key object for a PKI object or a key-container context.
#pragma once

#include <openssl/types.h>

#include <pkicore/export.h>

/// Owns one key object (or none). Ownership moves with the copy constructor, get(true) and set.
class PKICORE_API TVmEvpKey
{
public:
    /// Holds a new key object without key data.
    TVmEvpKey();
    /// Takes key (may be null).
    explicit TVmEvpKey(EVP_PKEY* key);
    /// Takes the other holder's key over; the other holder is left empty.
    TVmEvpKey(const TVmEvpKey& other);
    TVmEvpKey& operator=(const TVmEvpKey&) = delete;
    ~TVmEvpKey();

    /// Frees the key; the holder becomes empty.
    void free();
    /// The key; with release the holder forgets it and the caller owns it.
    EVP_PKEY* get(bool release = false);
    /// Frees the held key, then takes key.
    void set(EVP_PKEY* key);
    /// True when there is no key or the key holds no key data.
    bool empty() const;
    /// The key's stored type: for a DSTU 4145 key the format it was decoded with (1017, 1018,
    /// 1049), else the system number of its type; 0 without a key.
    int nid() const;
    operator EVP_PKEY*() const { return m_key; }

private:
    mutable EVP_PKEY* m_key = nullptr;
};
