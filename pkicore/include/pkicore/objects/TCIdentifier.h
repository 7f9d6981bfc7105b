// Identifiers of keys, certificates, requests and S-blocks.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <pkicore/objects/TCSBaseBuff.h>

class TCASN1OctetString;

/// An identifier kept as bytes (at most 256): the 32-byte GOST 34.311 hash of a public key, or an
/// 8-byte GOST 28147 MAC; its 64-bit value is its first 8 bytes read little-endian.
class PKICORE_API TCIdentifier : public TCStKey
{
public:
    TCIdentifier();
    TCIdentifier(const TCIdentifier& other);
    TCIdentifier& operator=(const TCIdentifier& other);
    explicit TCIdentifier(const __Kvo_CDSTUBigNum* num);
    explicit TCIdentifier(uint64_t value);
    TCIdentifier(const void* data, int n);
    /// The string's bytes (an empty identifier for a string without a value).
    explicit TCIdentifier(const TCASN1OctetString& s);
    /// The string's data and length (an empty identifier for null).
    explicit TCIdentifier(const ASN1_STRING* s);
    ~TCIdentifier() override;

    /// The bytes as an OCTET STRING value.
    TCASN1OctetString get() const;
    /// Takes the string's bytes.
    void set(const TCASN1OctetString& s);
    void setInt64(uint64_t value);
    uint64_t getIn64() const;
    /// The identifier of a public key: the GOST 34.311 hash (S-block sblock, 128 bytes or null)
    /// of the DER OCTET STRING holding the n bytes. False on failure.
    bool asG34310Hesh(const void* data, int n, const void* sblock);
    /// The 8-byte MAC of the n bytes keyed with their first 32 (zero-padded), or with a fresh
    /// random key. False on failure, the identifier unchanged.
    bool asImit(const void* data, int n, bool random);
};

/// The 64-bit MAC identifier of a byte string (asImit without a random key); 0 on failure.
extern "C" PKICORE_API uint64_t imitID64(const void* data, int len);
