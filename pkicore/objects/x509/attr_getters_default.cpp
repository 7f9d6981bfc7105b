// The built-in attribute getters: directory attribute names (as a certificate database or an
// LDAP directory names certificate data) turned into the values of any PKI object.
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "routines_impl.h"

namespace kvo_objects {
namespace {

using kvo::ossl::kNidSerialNumber;

// The object interface keeps caches behind its getters, so none of them is const; the getters
// only read.
TKvo509Base* mut(const TKvo509Base* obj)
{
    return const_cast<TKvo509Base*>(obj);
}

bool reportText(const TCString& text, TCString& out)
{
    out = text;
    return !out.isEmpty();
}

bool dirAttr(const TKvo509Base* obj, const char* longName, TCString& out)
{
    return reportText(getSubjectDirAttributeStr(mut(obj), longName), out);
}

bool drfoCode(const char*, TCString& out, const TKvo509Base* obj)
{
    return dirAttr(obj, "ИНН", out);
}

bool edrpouCode(const char*, TCString& out, const TKvo509Base* obj)
{
    return dirAttr(obj, "Код ЕДРПОУ", out);
}

bool unzr(const char*, TCString& out, const TKvo509Base* obj)
{
    return dirAttr(obj, "№ записи в дем. реестре", out);
}

bool externalUserId(const char*, TCString& out, const TKvo509Base* obj)
{
    return dirAttr(obj, "Внешний идентификатор", out);
}

bool email(const char*, TCString& out, const TKvo509Base* obj)
{
    return reportText(mut(obj)->getEmail(0), out);
}

// Key identifiers report a value whenever the octet string exists, even an empty one.
bool octetsHex(const TCASN1OctetString& id, TCString& out)
{
    const ASN1_STRING* v = id.value();
    if (v == nullptr) {
        out = TCString();
        return false;
    }
    out.assignBuffer(ASN1_STRING_get0_data(v), static_cast<unsigned>(ASN1_STRING_length(v)));
    return true;
}

bool subjectKeyId(const char*, TCString& out, const TKvo509Base* obj)
{
    return octetsHex(mut(obj)->getKeyID(), out);
}

bool authorityKeyId(const char*, TCString& out, const TKvo509Base* obj)
{
    return octetsHex(mut(obj)->getIssuerKeyID(), out);
}

const TKvo509* certificate(const TKvo509Base* obj)
{
    return obj->getClass() == kcnCertificate ? dynamic_cast<const TKvo509*>(obj) : nullptr;
}

// The validity times as the certificate stores them (a UTCTime stays a UTCTime).
bool notBefore(const char*, TCString& out, const TKvo509Base* obj)
{
    const TKvo509* crt = certificate(obj);
    X509* x = crt != nullptr ? crt->getCert() : nullptr;
    return reportText(x != nullptr ? adTimeText(X509_get0_notBefore(x)) : TCString(), out);
}

bool notAfter(const char*, TCString& out, const TKvo509Base* obj)
{
    const TKvo509* crt = certificate(obj);
    X509* x = crt != nullptr ? crt->getCert() : nullptr;
    return reportText(x != nullptr ? adTimeText(X509_get0_notAfter(x)) : TCString(), out);
}

// The name in the one-line form of a directory: the entries last to first, values escaped for a
// DN, joined by ','.
TCString dnLine(const TKvo509Name& name)
{
    TCX509NameList list(name);
    list.prepareValues2DN();
    return list.bkOneLine(',', '\0');
}

bool subject(const char*, TCString& out, const TKvo509Base* obj)
{
    const TKvo509Name* name = obj->getSubject();
    return reportText(name != nullptr ? dnLine(*name) : TCString(), out);
}

bool issuer(const char*, TCString& out, const TKvo509Base* obj)
{
    return reportText(dnLine(obj->getIssuer()), out);
}

bool serialNumber(const char*, TCString& out, const TKvo509Base* obj)
{
    return reportText(mut(obj)->getSerial().toDec(), out);
}

bool derHex(const char*, TCString& out, const TKvo509Base* obj)
{
    out = TCString();
    unsigned int size = 0;
    void* der = mut(obj)->i2d(size, nullptr);
    if (der == nullptr) {
        return false;
    }
    out.assignBuffer(der, size);
    OPENSSL_free(der);
    return !out.isEmpty();
}

// The dotted identifier of a system object number (at most 255 characters); empty when the
// number names no object.
TCString dottedOid(int nid)
{
    const ASN1_OBJECT* o = nid != 0 ? Kvo_OBJ_nid2obj(nid) : nullptr;
    if (o == nullptr) {
        return TCString();
    }
    char buf[256];
    const int n = Kvo_OBJ_obj2txt(buf, sizeof buf, o, 1);
    return n > 0 ? TCString(buf) : TCString();
}

bool publicKeyAlgo(const char*, TCString& out, const TKvo509Base* obj)
{
    const TVmEvpKey* key = mut(obj)->getPubKey();
    return reportText(key != nullptr ? dottedOid(key->nid()) : TCString(), out);
}

bool encodeAlgorithm(const char*, TCString& out, const TKvo509Base* obj)
{
    const TKvo509* crt = certificate(obj);
    X509_PUBKEY* pub = crt != nullptr ? const_cast<TKvo509*>(crt)->getDHPubKey() : nullptr;
    if (pub == nullptr) {
        out = TCString();
        return false;
    }
    const TVmEvpKey key(X509_PUBKEY_get(pub));
    return reportText(dottedOid(key.nid()), out);
}

bool keyIdText(const char*, TCString& out, const TKvo509Base* obj)
{
    return reportText(mut(obj)->getKeyIDStr(), out);
}

bool subjectSerial(const char*, TCString& out, const TKvo509Base* obj)
{
    const TKvo509Name* name = obj->getSubject();
    return reportText(name != nullptr ? name->getEntryByNid(kNidSerialNumber) : TCString(), out);
}

} // namespace

// In this order; a name without a getter is known but answered by the subject entry of that name.
const XAttrGetterRow kDefaultXAttrGetters[] = {
    {"DRFOUCode", drfoCode},
    {"EDRPOUCode", edrpouCode},
    {"unzr", unzr},
    {"velmarExternalUserID", externalUserId},
    {"email", email},
    {"x509subjectKeyIdentifier", subjectKeyId},
    {"x509authorityKeyIdentifier", authorityKeyId},
    {"x509validityNotBefore", notBefore},
    {"x509validityNotAfter", notAfter},
    {"x509subject", subject},
    {"x509issuer", issuer},
    {"x509serialNumber", serialNumber},
    {"x509authorityCertSerialNumber", authorityKeyId},
    {"velmarX509ActiveKeyID", subjectKeyId},
    {"userCertificate", derHex},
    {"caCertificate", derHex},
    {"userCertificate;binary", derHex},
    {"caCertificate;binary", derHex},
    {"x509subjectPublicKeyInfoAlgo", publicKeyAlgo},
    {"velmar509EncodeAlgorithm", encodeAlgorithm},
    {"xcrt", keyIdText},
    {"x509FullcRLDistributionPointURI", nullptr},
    {"x509policyInformationIdentifier", nullptr},
    {"subjSerial", subjectSerial},
    {nullptr, nullptr},
};

} // namespace kvo_objects
