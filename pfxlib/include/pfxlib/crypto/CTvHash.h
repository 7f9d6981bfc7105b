// Hash objects of the algorithm layer: the abstract hash, GOST 34.311 over the provider's hash
// contexts, an output stream that hashes what is written to it, and the factory by identifier.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/ITvStreams.h>
#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/export.h>

#include <cstdint>
#include <memory>

namespace tev::asn1 {
class CTvGOST34311AlgorithmIdentifier;
}

namespace tev::crypto {

class HmacKey;

/// A restartable hash: begin, update any number of times, finalize. Failures throw
/// CTvCryptoException.
class PFXLIB_API CTvHash
{
public:
    CTvHash() = default;
    CTvHash(const CTvHash&) = delete;
    CTvHash& operator=(const CTvHash&) = delete;
    virtual ~CTvHash();
    /// Starts a new hash.
    virtual void begin() = 0;
    /// in data: length bytes (nothing happens for 0).
    virtual void update(const void* data, std::uint32_t length) = 0;
    /// Finishes and gives the hash value in out.
    virtual void finalize(CTvByteArray& out) = 0;
    /// out: the finished value again (getDigestLength bytes).
    virtual void get_hash(void* out) = 0;
    virtual std::uint32_t getDigestLength() const = 0;
    virtual std::uint32_t getBlockLength() const = 0;
    /// The hash's algorithm identifier (shared).
    virtual asn1::TvAlgorithmIdentifierPtr getAlgorithmIdentifier() const { return algorithm_; }
    /// begin, the object's DER, finalize into out.
    virtual void digestOf(CTvByteArray& out, const asn1::CASN1Object& object);

protected:
    std::uint32_t state_ = 0;
    asn1::TvAlgorithmIdentifierPtr algorithm_;
};

/// GOST 34.311 under an S-block; digest and block length 32.
class PFXLIB_API CTvG34311Hash : public CTvHash
{
public:
    static constexpr std::uint32_t kLength = 32;

    /// The provider's default S-block, under a default GOST 34.311 identifier. Throws
    /// CTvCryptoException when the provider context cannot be made.
    CTvG34311Hash();
    /// The identifier's S-block (the provider's default when it carries none); the identifier is
    /// copied.
    explicit CTvG34311Hash(const asn1::CTvGOST34311AlgorithmIdentifier& identifier);
    ~CTvG34311Hash() override;

    void begin() override;
    void update(const void* data, std::uint32_t length) override;
    void finalize(CTvByteArray& out) override;
    void get_hash(void* out) override;
    std::uint32_t getDigestLength() const override { return kLength; }
    std::uint32_t getBlockLength() const override { return kLength; }
    /// begin, then presets the running value; answers the provider's code (not thrown).
    virtual int setStartHash(const void* value, std::uint32_t length);

private:
    friend class HmacKey;
    static constexpr std::uint32_t kBegun = 1;
    static constexpr std::uint32_t kHashed = 2;
    static constexpr std::uint32_t kFinished = 4;

    std::uintptr_t handle_ = 0;
};

using TvHashPtr = std::shared_ptr<CTvHash>;

/// An output stream that passes every byte written to a hash; flushing does nothing.
class PFXLIB_API CTvHashingOutputStream : public ITvOutputStream
{
public:
    explicit CTvHashingOutputStream(TvHashPtr hash) : hash_(std::move(hash)) {}
    void writeByte(std::uint8_t b) override;
    void writeUInt16(std::uint16_t v) override;
    void writeUInt32(std::uint32_t v) override;
    void writeUInt64(std::uint64_t v) override;
    void write(const CTvByteArray& bytes) override;
    void write(const std::uint8_t* p, std::uint32_t n) override;
    void reset() override {}

private:
    TvHashPtr hash_;
};

/// GOST 34.311 for its own identifier and the two DSTU 4145 signature identifiers; any other
/// identifier throws CTvCryptoException naming it.
PFXLIB_API TvHashPtr hashForOid(const asn1::CTvDERObjectIdentifier& oid);

/// The hash an identifier names: GOST 34.311 under a GOST 34.311 identifier's S-block or a DSTU 4145
/// identifier's parameter S-block (none there: CTvCryptoException), a default GOST 34.311 for any
/// other identifier whose OID hashForOid takes; anything else throws CTvCryptoException naming it.
PFXLIB_API TvHashPtr hashForAlgorithmIdentifier(const asn1::CTvAlgorithmIdentifier& identifier);

/// begin, the object's DER written through a hashing stream, finalize.
PFXLIB_API CTvByteArray digestThroughStream(const TvHashPtr& hash, const asn1::CASN1Object& object);

} // namespace tev::crypto
