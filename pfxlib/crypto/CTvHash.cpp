// GOST 34.311 hash objects over the provider's hash contexts, the hashing output stream and the
// factory that picks the hash for an object identifier.
#include <pfxlib/crypto/CTvHash.h>

#include "crypto_impl.h"

#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <algprov/csp_status.h>
#include <algprov/g3411.h>

namespace tev::crypto {

CTvHash::~CTvHash() = default;

// The object is encoded into a complete DER buffer first, so an encoding error leaves the hash
// untouched. The digest then takes the usual begin, update, finalize path. digestThroughStream
// feeds the encoder's output to the hash without that buffer.
void CTvHash::digestOf(CTvByteArray& out, const asn1::CASN1Object& object)
{
    const CTvByteArray der = asn1::encodeDER(object);
    begin();
    update(der.data(), der.length());
    finalize(out);
}

namespace {

// A null sblock means the caller names no S-block of its own; the default constructor passes null.
// A failing status becomes an exception, so a returned handle is one the destructor has to
// release.
std::uintptr_t newContext(const std::uint8_t* sblock)
{
    CSPHandle handle = 0;
    const CSPStatus rc = CSPG3411CreateCtx(&handle, sblock);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash: Ошибка создания контекста хеша. EC=%d", rc);
    }
    return handle;
}

} // namespace

CTvG34311Hash::CTvG34311Hash()
{
    // The identifier first: the context is the one resource a failing constructor must not leave.
    algorithm_ = asn1::TvAlgorithmIdentifierPtr(new asn1::CTvGOST34311AlgorithmIdentifier());
    handle_ = newContext(nullptr);
}

CTvG34311Hash::CTvG34311Hash(const asn1::CTvGOST34311AlgorithmIdentifier& identifier)
{
    // The identifier is cloned, so the hash does not depend on the lifetime of the caller's
    // object, which may be a temporary, as in hashForAlgorithmIdentifier.
    algorithm_ =
        asn1::TvAlgorithmIdentifierPtr(static_cast<asn1::CTvAlgorithmIdentifier*>(identifier.clone()));
    handle_ = newContext(identifier.sblock().providerValues());
}

CTvG34311Hash::~CTvG34311Hash()
{
    CSPG3411DestroyCtx(handle_);
}

void CTvG34311Hash::begin()
{
    // Starting again is allowed in any state: the marks of an earlier run are dropped, so a value
    // finished before can no longer be read through get_hash.
    state_ = (state_ & ~(kHashed | kFinished)) | kBegun;
    const CSPStatus rc = CSPG3411Begin(handle_);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:begin: Ошибка переинициализации хеша. EC=%d", rc);
    }
}

void CTvG34311Hash::update(const void* data, std::uint32_t length)
{
    if ((state_ & kBegun) == 0) {
        throw new CTvCryptoException(nullptr, "CTvG34311Hash::update: хеширование не было начато.");
    }
    // An empty piece is accepted but does not set kHashed, so a run made up of empty pieces alone
    // is still refused by finalize. Returning here also keeps a null pointer with zero length away
    // from the provider.
    if (length == 0) {
        return;
    }
    const CSPStatus rc = CSPG3411Update(handle_, static_cast<const std::uint8_t*>(data), length);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:update: Ошибка хеширования. EC=%d", rc);
    }
    state_ |= kHashed;
}

void CTvG34311Hash::finalize(CTvByteArray& out)
{
    if ((state_ & kBegun) == 0) {
        throw new CTvCryptoException(nullptr, "CTvG34311Hash::finalize: хеширование не было начато.");
    }
    if ((state_ & kHashed) == 0) {
        throw new CTvCryptoException(nullptr,
                                     "CTvG34311Hash::finalize: хеширование пустых данных не допускается.");
    }
    // Final is called without an output buffer; the value is fetched separately below. The same
    // fetch serves get_hash, which can therefore give the value again until the next begin.
    CSPStatus rc = CSPG3411Final(handle_, nullptr, nullptr);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:finalize: Ошибка завершения хеширования. EC=%d", rc);
    }
    // Clearing kBegun makes a further update or a second finalize fail until begin is called. The
    // state changes before the value is fetched, because the provider has already closed the run.
    state_ = (state_ & ~(kBegun | kHashed)) | kFinished;
    std::uint8_t value[kLength];
    std::uint32_t length = kLength;
    rc = CSPG3411GetHesh(handle_, value, &length);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:get_hash: Ошибка получения значения хеш-функции. EC=%d", rc);
    }
    out = CTvByteArray(value, kLength);
}

// The caller's buffer must hold kLength bytes; no length is passed in to check it against.
void CTvG34311Hash::get_hash(void* out)
{
    if ((state_ & kFinished) == 0) {
        throw new CTvCryptoException(nullptr, "CTvG34311Hash::get_hash: хеширование не было завершено.");
    }
    std::uint32_t length = kLength;
    const CSPStatus rc = CSPG3411GetHesh(handle_, static_cast<std::uint8_t*>(out), &length);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:get_hash: Ошибка получения значения хеш-функции. EC=%d", rc);
    }
}

// Opens a new run and then replaces its starting value. A provider refusal of the value comes back
// as the return code, while a failure in begin is thrown, so callers must handle both. kHashed
// stays clear, so finalize still needs some data after this call.
int CTvG34311Hash::setStartHash(const void* value, std::uint32_t length)
{
    begin();
    return CSPG3411SetHesh(handle_, static_cast<const std::uint8_t*>(value), length);
}

void CTvHashingOutputStream::writeByte(std::uint8_t b)
{
    hash_->update(&b, 1);
}

// Integers go into the hash low byte first whatever the machine's byte order: 0x1234 is hashed as
// 34 12.
void CTvHashingOutputStream::writeUInt16(std::uint16_t v)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    hash_->update(b, sizeof b);
}

// Same order as writeUInt16: 0x01020304 is hashed as 04 03 02 01.
void CTvHashingOutputStream::writeUInt32(std::uint32_t v)
{
    std::uint8_t b[4];
    for (std::uint32_t i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    hash_->update(b, sizeof b);
}

void CTvHashingOutputStream::writeUInt64(std::uint64_t v)
{
    std::uint8_t b[8];
    for (std::uint32_t i = 0; i < 8; ++i) {
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    hash_->update(b, sizeof b);
}

void CTvHashingOutputStream::write(const CTvByteArray& bytes)
{
    hash_->update(bytes.data(), bytes.length());
}

void CTvHashingOutputStream::write(const std::uint8_t* p, std::uint32_t n)
{
    hash_->update(p, n);
}

TvHashPtr hashForOid(const asn1::CTvDERObjectIdentifier& oid)
{
    // The two DSTU 4145 signature identifiers are accepted beside the hash's own, since those
    // signatures are made over a GOST 34.311 digest. An identifier alone carries no S-block, so
    // the hash is built with the default constructor.
    if (oid.equals(&asn1::id_dstu34311) || oid.equals(&asn1::id_dstu4145) ||
        oid.equals(&asn1::id_dstu4145_be)) {
        return std::make_shared<CTvG34311Hash>();
    }
    throw new CTvCryptoException(nullptr, "Неподдерживаемый алгоритм хеширования: " + oid.toText());
}

CTvByteArray digestThroughStream(const TvHashPtr& hash, const asn1::CASN1Object& object)
{
    // The stream's writes go to update, which throws unless begin has run, so this must come
    // before the encoding.
    hash->begin();
    CTvHashingOutputStream stream(hash);
    object.encode(stream);
    CTvByteArray out;
    hash->finalize(out);
    return out;
}

TvHashPtr hashForAlgorithmIdentifier(const asn1::CTvAlgorithmIdentifier& identifier)
{
    if (const auto* gost = dynamic_cast<const asn1::CTvGOST34311AlgorithmIdentifier*>(&identifier)) {
        return std::make_shared<CTvG34311Hash>(*gost);
    }
    // A DSTU 4145 identifier carries its own S-block, which must reach the hash; falling through
    // to hashForOid would lose it and could give a different digest.
    if (const auto* dstu = dynamic_cast<const asn1::CTvDSTU4145AlgorithmIdentifier*>(&identifier)) {
        return std::make_shared<CTvG34311Hash>(asn1::CTvGOST34311AlgorithmIdentifier(dstu->dstuSBlock()));
    }
    return hashForOid(identifier.algorithmOID());
}

} // namespace tev::crypto
