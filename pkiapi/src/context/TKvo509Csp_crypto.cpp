// Key-container context: hashing, signing and verifying, MAC, random numbers and key agreement
// under the container's keys.
#include <pkiapi/TKvo509Csp.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algbridge/algbridge.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/objects/x509/TKvo509.h>

namespace {

// Runs the context's cryptography on member state that lives between calls. Signing and verifying
// share md_: initSign binds a key and starts the hash, hashUpdate feeds it, hashFinal closes it,
// and signHash or verifyHash then works on the finished hash; signData and verifyData run that
// whole chain. makeHash uses dstu_ instead, while the MAC calls use mac_, which initCiphers sets
// up together with cipher_. Key agreement takes its private key and S-block from the container.
constexpr unsigned kSignatureRoom = 2048;

constexpr int kSblockBytes = 128;

} // namespace

// ---- Hash, sign, verify, MAC, random.

KvoStatus TKvo509Csp::initSign(EVP_PKEY* key)
{
    // A null key means the container's own signing key; verifyData passes the certificate's public
    // key instead. The key stays bound to md_ afterwards, and hashBegin restarts the hash without
    // changing it.
    const EVP_PKEY* bound = key;
    if (bound == nullptr) {
        bound = signPrivateKey()->get(false);
    }
    if (bound == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (!md_.setEVP_PKEY(bound)) {
        return KVO_E_CRYPTO_INIT;
    }
    if (!md_.isGood()) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.init() ? 0 : KVO_E_CRYPTO_INIT;
}

KvoStatus TKvo509Csp::hashBegin(const void*)
{
    if (!md_.isGood()) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.init() ? 0 : KVO_E_CRYPTO_INIT;
}

KvoStatus TKvo509Csp::hashUpdate(const void* data, unsigned int size)
{
    // Null data is accepted with a size of 0. The upper limit keeps the cast to int below from
    // turning a large size negative.
    if (!md_.isGood() || (data == nullptr && size > 0) || size > 0x7FFFFFFFu) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.update(data, static_cast<int>(size)) ? 0 : KVO_E_BAD_ALGORITHM;
}

KvoStatus TKvo509Csp::hashFinal(__Kvo_CDSTUBigNum* out)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // len goes in as the room in out->value and comes back as the length of the hash, so it is
    // checked again before it is stored as the record's length.
    unsigned len = sizeof out->value;
    if (!md_.isGood() || !md_.final(out->value, &len) || len > sizeof out->value) {
        return KVO_E_BAD_ALGORITHM;
    }
    out->length = static_cast<uint8_t>(len);
    return 0;
}

KvoStatus TKvo509Csp::signHash(const __Kvo_CDSTUBigNum* hash, TCSBaseKey* sig)
{
    if (hash == nullptr || sig == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The signer writes into room of the full capacity; the caller's buffer changes only when
    // the signature fits.
    TCSBaseKey room;
    if (room.allocate(static_cast<int>(kSignatureRoom)) < static_cast<int>(kSignatureRoom)) {
        return KVO_E_NO_MEMORY;
    }
    unsigned len = kSignatureRoom;
    // Any nonzero status ends here, even one that isFailure would let pass, so sig is written
    // after a plain 0 and not otherwise.
    const KvoStatus st = md_.signHash(hash->value, hash->length, room.buffPtr(), &len);
    if (st != 0) {
        return st;
    }
    if (len > kSignatureRoom) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    return sig->setData(room.buffPtr(), static_cast<int>(len));
}

KvoStatus TKvo509Csp::verifyHash(const __Kvo_CDSTUBigNum* hash, const TCSBaseKey* sig)
{
    if (hash == nullptr || sig == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return md_.verifyHash(hash->value, hash->length, sig->buffPtr(), static_cast<unsigned>(sig->getSize()));
}

KvoStatus TKvo509Csp::signFinal(TCSBaseKey* sig)
{
    __Kvo_CDSTUBigNum hash{};
    const KvoStatus st = hashFinal(&hash);
    return bxl::isFailure(st) ? st : signHash(&hash, sig);
}

// Each step runs if the one before did not fail, so the first failure is the one returned. It
// restarts md_, which drops a hash the caller had begun there with hashBegin.
KvoStatus TKvo509Csp::signData(const void* data, unsigned size, TKvoSign& sig)
{
    KvoStatus st = initSign(nullptr);
    if (!bxl::isFailure(st)) {
        st = hashUpdate(data, size);
    }
    __Kvo_CDSTUBigNum hash{};
    if (!bxl::isFailure(st)) {
        st = hashFinal(&hash);
    }
    if (!bxl::isFailure(st)) {
        st = signHash(&hash, &sig);
    }
    // The signer is named after a successful signature and when the container has an active
    // signing key; otherwise sig keeps the signer it had.
    if (!bxl::isFailure(st) && container_ != nullptr && container_->actSignKey() != nullptr) {
        sig.signer() = *container_->actSignKey()->getID();
    }
    return st;
}

KvoStatus TKvo509Csp::verifyData(const void* data, unsigned size, const TKvoSign& sig, const TKvo509* cert)
{
    if (cert == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TVmEvpKey* pub = const_cast<TKvo509*>(cert)->getPubKey();
    EVP_PKEY* key = pub != nullptr ? pub->get(false) : nullptr;
    if (key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    // From here md_ is bound to the certificate's key, and it stays so after the return. A caller
    // who wants to sign step by step afterwards must call initSign again.
    KvoStatus st = initSign(key);
    if (!bxl::isFailure(st)) {
        st = hashUpdate(data, size);
    }
    __Kvo_CDSTUBigNum hash{};
    if (!bxl::isFailure(st)) {
        st = hashFinal(&hash);
    }
    if (!bxl::isFailure(st)) {
        st = verifyHash(&hash, &sig);
    }
    return st;
}

KvoStatus TKvo509Csp::makeHash(const void* data, unsigned size, __Kvo_CDSTUBigNum* out)
{
    if (out == nullptr || (data == nullptr && size > 0) || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    // The hash runs in dstu_, so one in progress in md_ is not disturbed.
    KvoStatus st = dstu_.beginHash(nullptr);
    if (!bxl::isFailure(st)) {
        st = dstu_.updateHash(data, static_cast<int>(size));
    }
    if (!bxl::isFailure(st)) {
        // The record is cleared once the data has been hashed, and its length is set last: if
        // getHash fails, the caller sees length 0, while a failure before this point leaves the
        // record as it was.
        std::memset(out, 0, sizeof *out);
        st = dstu_.getHash(out->value);
        if (!bxl::isFailure(st)) {
            out->length = 32;
        }
    }
    return st;
}

KvoStatus TKvo509Csp::initCiphers(const void* key, const void* sblock)
{
    // The MAC and the cipher get the same key and S-block. When the MAC cannot be set up the
    // cipher is left as it was.
    const KvoStatus st = mac_.initCtx(key, sblock, nullptr);
    if (bxl::isFailure(st)) {
        return st;
    }
    return cipher_.initCtx(1, key, nullptr, sblock, nullptr);
}

// Begins the MAC and the cipher again without taking a key or S-block, so it relies on an earlier
// initCiphers.
KvoStatus TKvo509Csp::resetCiphers()
{
    const KvoStatus st = mac_.begin();
    if (bxl::isFailure(st)) {
        return st;
    }
    return cipher_.begin();
}

// Does not begin a new MAC: it adds data to whatever mac_ already holds and then reads the result.
// Call resetCiphers first when the data is to stand alone.
KvoStatus TKvo509Csp::makeMAC(const void* data, unsigned size, void* out)
{
    const KvoStatus st = mac_.update(data, size);
    return bxl::isFailure(st) ? st : mac_.get(out);
}

KvoStatus TKvo509Csp::macUpdate(const void* data, unsigned size)
{
    return mac_.update(data, size);
}

KvoStatus TKvo509Csp::macFinal(void* out)
{
    return mac_.get(out);
}

KvoStatus TKvo509Csp::genRandom(void* buf, unsigned size)
{
    if (buf == nullptr && size > 0) {
        return KVO_E_MISSING_PARAM;
    }
    CSPHandle ctx = 0;
    if (Kvo_CSPRandomCreateCtx(&ctx) != 0 || ctx == 0) {
        return KVO_E_CRYPTO_INIT;
    }
    const CSPStatus r = Kvo_CSPRandomGenerateBuffer(ctx, static_cast<uint8_t*>(buf), size);
    // The generator context lives for one call and is destroyed before the result is looked at, so
    // a failed generation releases it too.
    Kvo_CSPRandomDestroyCtx(ctx);
    return r == 0 ? 0 : KVO_E_CRYPTO_INIT;
}

uint64_t TKvo509Csp::mkObjectID(const void* data, unsigned size)
{
    // The answer 0 stands for input that cannot be hashed: null data, or a size that does not fit
    // the int taken by imitID64.
    if (data == nullptr || size > static_cast<unsigned>(INT_MAX)) {
        return 0;
    }
    return imitID64(data, static_cast<int>(size));
}

// ---- Key agreement.

KvoStatus TKvo509Csp::velmarGet_DHEncodeKey(const __Kvo_CDSTUBigNum* peerPublic, void* keyOut,
                                            void* sblockOut, const __Kvo_CDSTUBigNum* keyID)
{
    if (peerPublic == nullptr || peerPublic->length == 0) {
        return KVO_E_MISSING_PARAM;
    }
    const TCSBaseKey peer(peerPublic->value, peerPublic->length);
    TCPrivateKey* key = nullptr;
    if (container_ != nullptr) {
        // An identifier selects one of the container's private key-agreement keys; without one the
        // active key is used.
        if (keyID != nullptr) {
            const TCIdentifier id(keyID);
            key = container_->findPrivateEncodeKey(&id);
        } else {
            key = container_->actEncodeKey();
        }
    }
    // A key can be found only when container_ is set, so the code below uses container_ without
    // testing it again.
    if (key == nullptr) {
        return KVO_E_NO_AGREEMENT_KEY;
    }
    TCSBaseKey shared; // wiped when released
    const KvoStatus st = key->makeEncodeKey(&peer, &shared);
    if (bxl::isFailure(st)) {
        return st;
    }
    if (keyOut != nullptr) {
        std::memcpy(keyOut, shared.buffPtr(), static_cast<std::size_t>(shared.getSize()));
    }
    // A caller who wants just the key passes a null sblockOut and is done here. Otherwise keyOut
    // is already filled when a missing S-block is reported below, so a failure status does not
    // mean that keyOut is unchanged.
    if (sblockOut == nullptr) {
        return 0;
    }
    const uint8_t* sblock =
        container_->actEncodeKey() != nullptr ? container_->actEncodeKey()->getSBlock() : nullptr;
    // The container's default key-agreement parameters supply the S-block when the active key
    // gives none.
    if (sblock == nullptr && container_->getDefEncodePars() != nullptr) {
        sblock = container_->getDefEncodePars()->getSblock();
    }
    if (sblock == nullptr) {
        return KVO_E_NO_CIPHER_SBLOCK;
    }
    // sblockOut must have room for 128 bytes, as no size is passed in.
    std::memcpy(sblockOut, sblock, kSblockBytes);
    return 0;
}

KvoStatus TKvo509Csp::velmarGet_DHEncodeKeyCrt(const void* der, unsigned size, void* keyOut, void* sblockOut,
                                               const __Kvo_CDSTUBigNum* keyID)
{
    if (der == nullptr || size == 0 || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    TKvo509 peerCert(der, static_cast<int>(size));
    // The constructor returns no status; DER that did not decode shows as a null certificate.
    if (peerCert.getCert() == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    __Kvo_CDSTUBigNum peer{};
    // len carries the room in and the key's length out. An empty key is refused here as missing
    // cipher parameters, before velmarGet_DHEncodeKey would report it as a missing parameter.
    unsigned len = sizeof peer.value;
    if (!peerCert.getDHPubKey(peer.value, len) || len == 0 || len > sizeof peer.value) {
        return KVO_E_NO_CIPHER_PARAMS;
    }
    peer.length = static_cast<uint8_t>(len);
    return velmarGet_DHEncodeKey(&peer, keyOut, sblockOut, keyID);
}
