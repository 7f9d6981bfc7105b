// Crypto-parameter template files: an unprotected PKCS#12 file made with the empty password that
// holds the template's DER as one secret bag; reading, writing, and the parameters a token
// generates a profile's key with.
#include <pkicore/keys/TKvoP12Template.h>

#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <pfxlib/pfxkit.h>
#include <pkicore/keys/pfx_bags.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>

#include "pfx_impl.h"

namespace {

using kvo::keys::PfxBuffer;
using kvo::keys::PfxCloser;
using kvo::keys::SafeBagPtr;

// Template files are made with the empty password: the format has no key to protect them with.
const char16_t kEmptyPassword[1] = {0};

constexpr int kSecretBagNid = 154;
// These bits choose which of a profile's parameter sets getP11GeneratePars reads. When both are
// given, key agreement wins.
constexpr unsigned int kKeyAgreementFlag = 0x10000;
constexpr unsigned int kSignatureFlag = 0x20000;

// Bag index of the secret bags of a PFX, decoded; null for a bag that does not decode.
SafeBagPtr fetchSecretBag(pfxkit_handle h, int index, KvoStatus& status)
{
    PfxBuffer buffer;
    int length = 0;
    status =
        pfxMapStatus(pfxkit_get_bag(h, PFXKIT_BAG_SECRET, static_cast<uint32_t>(index), &buffer.p, &length));
    if (status != 0 || buffer.p == nullptr || length <= 0) {
        return nullptr;
    }
    // d2i_PKCS12_SAFEBAG advances its pointer and builds its own structure, so it gets a local
    // pointer and the buffer may be released on return.
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.p);
    return SafeBagPtr(d2i_PKCS12_SAFEBAG(nullptr, &p, length));
}

} // namespace

extern "C" {

KvoStatus loadP12Template(const char* fileName, TKvoP12Template* tmpl)
{
    if (fileName == nullptr || tmpl == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCMemoryIOStream stream;
    if (stream.loadFromFile(fileName) != 0) {
        return KVO_E_READ;
    }
    return d2iP12Template(stream.bufferPtr(), stream.length(), tmpl);
}

KvoStatus d2iP12Template(const void* data, unsigned int length, TKvoP12Template* tmpl)
{
    if (tmpl == nullptr || (data == nullptr && length > 0)) {
        return KVO_E_MISSING_PARAM;
    }
    // The old content goes first, so after any later error tmpl does not hold a mix of two
    // templates.
    tmpl->free();
    // Such data is refused before the PKCS#12 library tries to open it, which gives the caller a
    // template error instead of a password or format one.
    if (isNCTXBuff(data, length)) {
        return KVO_E_BAD_TEMPLATE;
    }
    PfxCloser pfx;
    KvoStatus st =
        pfxMapStatus(pfxkit_open(&pfx.h, static_cast<const uint8_t*>(data), length, kEmptyPassword));
    if (st != 0) {
        return st;
    }
    int count = 0;
    st = pfxMapStatus(pfxkit_get_bag_count(pfx.h, PFXKIT_BAG_SECRET, &count));
    if (st != 0) {
        return st;
    }
    for (int i = 0; i < count; ++i) {
        const SafeBagPtr bag = fetchSecretBag(pfx.h, i, st);
        if (st != 0) {
            return st;
        }
        int type = 0;
        const unsigned char* value = nullptr;
        int valueLength = 0;
        // Secret bags may also hold requests and storage keys, so a bag of another type, or one
        // that cannot be read, is passed over and is not an error.
        if (bag == nullptr || PKCS12_secret_bag_value(bag.get(), &type, &value, &valueLength) == 0 ||
            type != KVO_NID_velmarCryptoTempate) {
            continue;
        }
        if (!tmpl->d2i(value, static_cast<unsigned int>(valueLength))) {
            return KVO_E_DECODE_ASN1;
        }
        // The first template bag wins and later ones are not looked at.
        break;
    }
    // A PFX with no template bag also ends here with 0, leaving tmpl as free() left it.
    return 0;
}

KvoStatus saveP12Template(const char* fileName, TKvoP12Template* tmpl)
{
    if (fileName == nullptr || tmpl == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    unsigned int length = 0;
    unsigned char* der = tmpl->i2d(length);
    if (der == nullptr) {
        return KVO_E_DER_ENCODE;
    }
    // The template's DER becomes the value of a secret bag under the same type number that
    // d2iP12Template looks for, so the two must change together.
    const SafeBagPtr bag(
        PKCS12_buff_pack_safebag(der, static_cast<int>(length), KVO_NID_velmarCryptoTempate, kSecretBagNid));
    OPENSSL_free(der);
    if (bag == nullptr) {
        return KVO_E_DER_ENCODE;
    }
    PfxCloser pfx;
    const PfxStatus created = pfxkit_create_new(&pfx.h, kEmptyPassword);
    if (created != PFX_OK) {
        return pfxMapStatus(created);
    }
    KvoStatus st = hPfxAddBag(pfx.h, bag.get());
    if (st != 0) {
        return st;
    }
    PfxBuffer encoded;
    int size = 0;
    st = pfxMapStatus(pfxkit_get_encoded(pfx.h, 0, &encoded.p, &size));
    if (st != 0) {
        return st;
    }
    // writeBuff replaces the file whole or not at all: a failed save leaves the old template.
    const int rc = writeBuff(fileName, encoded.p, size);
    if (rc != 0) {
        // A negative file error becomes the low 20 bits of the status: rc -5 gives
        // KVO_E_FILE_WRITE_BASE | 5.
        return KVO_E_FILE_WRITE_BASE | (static_cast<uint32_t>(-rc) & 0xFFFFFu);
    }
    // The warning is written only after the file has been saved, so a failed save does not log it.
    csHLogFmtText(static_cast<int>(KVO_W_NO_PASSWORD),
                  "Шаблон криптопараметров \"%s\" сохранен без пароля: файл не защищен", fileName);
    return 0;
}

KvoStatus getP11GeneratePars(TKvoP12Template* tmpl, int profileNumber, unsigned int flags, void* out,
                             unsigned int* outLength)
{
    if (tmpl == nullptr || outLength == nullptr || (flags & (kKeyAgreementFlag | kSignatureFlag)) == 0) {
        return KVO_E_MISSING_PARAM;
    }
    const bool keyAgreement = (flags & kKeyAgreementFlag) != 0;
    const X509_ALGOR* algor = tmpl->getCryptoParamters(profileNumber, keyAgreement);
    // Profile 0 serves as the default when the requested profile has no parameters of this kind.
    if (algor == nullptr) {
        algor = tmpl->getCryptoParamters(0, keyAgreement);
    }
    int type = 0;
    const void* value = nullptr;
    if (algor != nullptr) {
        X509_ALGOR_get0(nullptr, &type, &value, algor);
    }
    // Only parameters given as a SEQUENCE are accepted. An identifier with absent parameters, or
    // with a bare object identifier in their place, gives KVO_E_BAD_PROFILE.
    if (type != V_ASN1_SEQUENCE || value == nullptr) {
        return KVO_E_BAD_PROFILE;
    }
    // For a SEQUENCE the string holds the complete DER with tag and length, so the bytes can be
    // copied out as they are.
    const auto* params = static_cast<const ASN1_STRING*>(value);
    const auto size = static_cast<unsigned int>(ASN1_STRING_length(params));
    // A null out asks for the size only. With 40 bytes of parameters and a 32-byte buffer,
    // outLength becomes 40, nothing is copied and KVO_E_BUFFER_TOO_SMALL is returned, so the
    // caller can retry.
    if (out == nullptr) {
        *outLength = size;
        return 0;
    }
    if (*outLength < size) {
        *outLength = size;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, ASN1_STRING_get0_data(params), size);
    *outLength = size;
    return 0;
}

} // extern "C"
