// A signature value item with its tag, date and signer identifier.
#pragma once

#include <cstdint>

#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/objects/TCIdentifier.h>

/// A signature value (the bytes) with a fixed tag, a reserved word, the day it was made and the
/// identifier of the signer. Stream form: tag (4), reserved (2), flag byte (1), date (4), signer
/// identifier, then the signature bytes with their size prefix.
class PKICORE_API TKvoSign : public TCSBaseKey
{
public:
    /// The fixed value that marks the record.
    static constexpr uint32_t kTag = 0x4E47534Bu;

    TKvoSign();
    /// The key's bytes; from another TKvoSign also its reserved word, date and signer.
    explicit TKvoSign(const TCSBaseKey& key);
    explicit TKvoSign(const __Kvo_CDSTUBigNum* num);
    TKvoSign(const TKvoSign& other);
    TKvoSign& operator=(const TKvoSign& other);
    ~TKvoSign() override;

    /// Bytes cleared; tag set, reserved 0, date today, signer cleared.
    void clear() override;
    /// 0xC0800002 on a short read of any field (or the signer's own code).
    KvoStatus read(KvoReadFn read, void* user) override;
    /// 0xC0800003 on a short write of any field (or the signer's own code).
    KvoStatus write(KvoWriteFn write, void* user) override;

    uint32_t tag() const { return tag_; }
    uint16_t reserved() const { return reserved_; }
    int32_t date() const { return date_; }
    TCIdentifier& signer() { return signer_; }
    uint64_t i64ID() const { return signer_.getIn64(); }

private:
    void takeFields(const TKvoSign& other);

    uint32_t tag_;
    uint16_t reserved_;
    int32_t date_;
    TCIdentifier signer_;
};
