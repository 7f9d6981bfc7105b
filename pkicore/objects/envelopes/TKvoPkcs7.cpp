// PKCS#7 structure as a PKI object: DER and file forms, certificate bundles,
// data contents and files enciphered for a certificate's owner.
#include <pkicore/objects/envelopes/TKvoPkcs7.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/base/ossl_file.h>

#include "der_codec_impl.h"
#include "objects_impl.h"
#include "req_impl.h"

namespace {

// Holds one OpenSSL PKCS7 structure in p7_ and reaches its certificates and content through the
// union member that its type selects. Because a decoded structure may have a type but no content,
// the accessors check p7_ and d.ptr before stepping in. set() takes ownership of the pointer it
// gets, get() lends or copies, and d2i, read and the destructor release what was held. The two
// getOctetString methods share the content search: one handles the outer type, the other the inner
// content.
constexpr const char* kPemLabel = "PKCS7";

// Copies by encoding and decoding again, so a structure that cannot be encoded gives null. The
// decoder advances p, which leaves der at the start of the buffer for freeing.
PKCS7* p7Copy(const PKCS7* p7)
{
    unsigned char* der = nullptr;
    const int n = p7 != nullptr ? i2d_PKCS7(p7, &der) : 0;
    const unsigned char* p = der;
    PKCS7* copy = n > 0 ? d2i_PKCS7(nullptr, &p, n) : nullptr;
    OPENSSL_free(der);
    return copy;
}

} // namespace

TKvoPkcs7::TKvoPkcs7()
{
    init(kcnPkcs7);
    setPemLabel(kPemLabel);
    p7_ = PKCS7_new();
    if (p7_ == nullptr || PKCS7_set_type(p7_, NID_pkcs7_signed) != 1) {
        PKCS7_free(p7_);
        p7_ = nullptr;
        return;
    }
    // The inner content names the data type and holds nothing, as certificate bundles carry it;
    // without a type the structure would not encode.
    PKCS7* inner = p7_->d.sign->contents;
    if (inner != nullptr) {
        // The type set by PKCS7_new is released before it is replaced; the object from OBJ_nid2obj
        // is a shared table entry.
        ASN1_OBJECT_free(inner->type);
        inner->type = OBJ_nid2obj(NID_pkcs7_data);
    }
}

TKvoPkcs7::TKvoPkcs7(const TCString fileName)
{
    init(kcnPkcs7);
    setPemLabel(kPemLabel);
    read(fileName);
}

TKvoPkcs7::~TKvoPkcs7()
{
    free();
}

int TKvoPkcs7::_do_i2d(unsigned char* out)
{
    return kvo_objects::derWrite(i2d_PKCS7, p7_, out, kvo_objects::DerErrors::Keep);
}

unsigned char* TKvoPkcs7::d2i(unsigned char* in, int len)
{
    free();
    unsigned char* end = nullptr;
    p7_ = kvo_objects::derRead(d2i_PKCS7, in, len, end, kvo_objects::DerErrors::Keep);
    // A failure answers in itself and not null, so the caller's position does not move. The former
    // structure is gone by then.
    return p7_ != nullptr ? end : in;
}

int TKvoPkcs7::derSize() const
{
    return kvo_objects::derWrite(i2d_PKCS7, p7_, nullptr, kvo_objects::DerErrors::Keep);
}

bool TKvoPkcs7::read(const TCString& fileName)
{
    free();
    if (fileName.isEmpty()) {
        return false;
    }
    std::FILE* f = _ossl_fopen(fileName.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = read_fp(f);
    _ossl_fclose(f);
    return ok && p7_ != nullptr;
}

bool TKvoPkcs7::write(const TCString& fileName, bool pem)
{
    if (p7_ == nullptr) {
        return false;
    }
    std::vector<unsigned char> der(static_cast<std::size_t>(derSize()));
    // A measured size of 0 leaves the buffer empty and is refused, as is a second pass that writes
    // a different number of bytes than the first one measured.
    if (der.empty() || _do_i2d(der.data()) != static_cast<int>(der.size())) {
        return false;
    }
    return kvo_req::saveFile(fileName, der, pem ? kPemLabel : nullptr);
}

void TKvoPkcs7::free()
{
    PKCS7_free(p7_);
    p7_ = nullptr;
}

PKCS7* TKvoPkcs7::get(bool dup) const
{
    if (dup) {
        return p7Copy(p7_);
    }
    return p7_;
}

void TKvoPkcs7::set(PKCS7* p7)
{
    // Without this test, free() would release the very structure about to be kept.
    if (p7 == p7_) {
        return;
    }
    free();
    p7_ = p7;
}

int TKvoPkcs7::getType() const
{
    return p7_ != nullptr && p7_->type != nullptr ? OBJ_obj2nid(p7_->type) : 0;
}

// Only the two signed types carry certificates. The stack belongs to the structure and must not be
// freed by the caller.
STACK_OF(X509) * TKvoPkcs7::getCertStack() const
{
    // A decoded structure may lack its content record: the type alone says
    // nothing then.
    if (p7_ == nullptr || p7_->d.ptr == nullptr) {
        return nullptr;
    }
    switch (getType()) {
    case NID_pkcs7_signed:
        return p7_->d.sign->cert;
    case NID_pkcs7_signedAndEnveloped:
        return p7_->d.signed_and_enveloped->cert;
    default:
        return nullptr;
    }
}

int TKvoPkcs7::numCert() const
{
    STACK_OF(X509)* certs = getCertStack();
    // -1 means there is no certificate stack at all, while an empty stack gives 0.
    return certs != nullptr ? sk_X509_num(certs) : -1;
}

// Null data is accepted only with len 0. The inner content is replaced before the bytes are
// stored, so a failure in the last step has already discarded the old content.
int TKvoPkcs7::setData(const void* data, int len)
{
    if (p7_ == nullptr || getType() != NID_pkcs7_signed || len < 0 || (data == nullptr && len != 0)) {
        return 0;
    }
    if (PKCS7_content_new(p7_, NID_pkcs7_data) != 1) {
        return 0;
    }
    ASN1_OCTET_STRING* os = getOctetString(p7_->d.sign->contents);
    return os != nullptr && ASN1_OCTET_STRING_set(os, static_cast<const unsigned char*>(data), len) == 1 ? 1
                                                                                                         : 0;
}

ASN1_OCTET_STRING* TKvoPkcs7::getOctetString() const
{
    if (p7_ == nullptr || p7_->d.ptr == nullptr) {
        return nullptr;
    }
    switch (getType()) {
    case NID_pkcs7_data:
        return p7_->d.data;
    case NID_pkcs7_signed: {
        PKCS7* inner = p7_->d.sign->contents;
        // Detached signed data carries no content of its own, so there is nothing to return.
        if (PKCS7_get_detached(p7_) && inner != nullptr && OBJ_obj2nid(inner->type) == NID_pkcs7_data) {
            return nullptr;
        }
        return getOctetString(inner);
    }
    case NID_pkcs7_digest:
        return getOctetString(p7_->d.digest->contents);
    case NID_pkcs7_enveloped:
        // For the enveloped types this is the enciphered content, so getData hands out ciphertext
        // for them.
        return p7_->d.enveloped->enc_data != nullptr ? p7_->d.enveloped->enc_data->enc_data : nullptr;
    case NID_pkcs7_signedAndEnveloped:
        return p7_->d.signed_and_enveloped->enc_data != nullptr
                   ? p7_->d.signed_and_enveloped->enc_data->enc_data
                   : nullptr;
    default:
        return nullptr;
    }
}

ASN1_OCTET_STRING* TKvoPkcs7::getOctetString(PKCS7* content)
{
    if (content == nullptr || content->type == nullptr) {
        return nullptr;
    }
    if (OBJ_obj2nid(content->type) == NID_pkcs7_data) {
        return content->d.data;
    }
    // Content of a type outside PKCS#7 is accepted when it is a plain octet string. A nested
    // PKCS#7 type other than data gives null, as the search goes one level deep.
    if (isOther(content) && content->d.other != nullptr && content->d.other->type == V_ASN1_OCTET_STRING) {
        return content->d.other->value.octet_string;
    }
    return nullptr;
}

bool TKvoPkcs7::isOther(const PKCS7* content)
{
    const int nid = content != nullptr && content->type != nullptr ? OBJ_obj2nid(content->type) : NID_undef;
    // The PKCS#7 content types have consecutive identifiers, so a range test covers them.
    // NID_undef is 0 and lies below the range, which makes missing content or a missing type count
    // as other.
    return nid < NID_pkcs7_data || nid > NID_pkcs7_encrypted;
}

int TKvoPkcs7::getData(void* buf, int& len) const
{
    const ASN1_OCTET_STRING* os = getOctetString();
    if (os == nullptr) {
        return static_cast<int>(KVO_E_NO_ITEM_CLASS);
    }
    const int n = ASN1_STRING_length(os);
    // A null buffer with len 0 asks for the length. With a buffer, len is its room, 0 as much as
    // any other: a room left unchecked let content of any length run past the buffer.
    if ((len != 0 || buf != nullptr) && len < n) {
        return static_cast<int>(KVO_E_BUFFER_TOO_SMALL);
    }
    // Reports the real length even when the room was larger: 10 bytes read into a 64-byte buffer
    // set len to 10. With room for 4, the call has already failed and len is still 4.
    len = n;
    if (n > 0 && buf != nullptr) {
        std::memcpy(buf, ASN1_STRING_get0_data(os), static_cast<std::size_t>(n));
    }
    return 0;
}
