// GOST 34.311 hash wrapper that keeps its finished value.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// A GOST 34.311 hash over one hash context of the forwarding library. end() finishes once; the
/// value stays until begin() or init(). The value (often a password-derived key) is wiped when
/// the object goes.
class PKIAPI_API TCNSG3411Hash
{
public:
    TCNSG3411Hash();
    /// in sblock: 128 bytes kept by address, not copied (null: the provider's default).
    explicit TCNSG3411Hash(const void* sblock);
    /// A duplicate of the other's context, empty flag and value; an empty object without a
    /// context when duplication fails.
    TCNSG3411Hash(const TCNSG3411Hash& other);
    TCNSG3411Hash& operator=(const TCNSG3411Hash&) = delete;
    ~TCNSG3411Hash();

    KvoStatus init(const void* sblock);
    void destroy();
    KvoStatus begin();
    KvoStatus update(const void* data, unsigned length);
    KvoStatus end();
    /// The finished value (32 bytes), or null on failure.
    const uint8_t* get();
    /// end(), then copies the value to out32 (32 bytes); false on failure or a null out32 (then
    /// nothing is finished).
    bool getHash(void* out32);
    const uint8_t* hash() const { return value_; }
    KvoStatus getCurrHash(void* out32);
    unsigned getSize() const { return empty_ ? 0 : 32; }
    bool isEmpty() const { return empty_; }
    KvoStatus setHash(const void* value, unsigned length);
    /// 0xC0800007 when the other yields no value.
    KvoStatus setHash(TCNSG3411Hash& other);
    bool operator==(const TCNSG3411Hash& other) const;
    bool operator!=(const TCNSG3411Hash& other) const { return !(*this == other); }
    KvoStatus duplicate(TCNSG3411Hash& target);
    CSPHandle context() const { return ctx_; }

private:
    CSPHandle ctx_;
    uint8_t value_[32];
    bool empty_;
    const void* sblock_;
};
