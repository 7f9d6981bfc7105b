// The PKI object base: base behaviour of the common operations, role flags, identifiers, names,
// caption, profile lookups and media information.
#include <pkicore/objects/x509/TKvo509Base.h>

#include <cstring>
#include <memory>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/TCBaseIOStream.h>
#include <baselib/byte_order.h>
#include <baselib/status_codes.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <pkiapi/TKvoDeviceDescriptor.h>
#include <pkiapi/kvo_devices.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/TKvoDBDescriptor.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_helpers.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "routines_impl.h"

namespace {

using kvo::ossl::kNidExtKeyUsage;
using kvo::ossl::kNidGivenName;
using kvo::ossl::kNidKeyUsage;
using kvo::ossl::kNidOrganizationName;
using kvo::ossl::kNidSerialNumber;
using kvo::ossl::kNidSurname;

// Role flag of each key purpose of the extended key usage.
struct PurposeFlag
{
    int nid;
    unsigned flag;
};
// A purpose that is not in this table adds no flag.
constexpr PurposeFlag kPurposeFlags[] = {
    {KVO_NID_UAExtKeyUsage_RA, kvoRfConfirmRequests},
    {KVO_NID_genNewKeys, kvoRfGenKeys},
    {KVO_NID_tempCertificate, kvoRfStartCert},
    {KVO_NID_velmarConfirmRevRec, kvoRfConfirmRevRequests},
    {KVO_NID_UAExtKeyUsage_Stamp, kvoRfStamp},
    {KVO_NID_velmarIssueStartCerts, kvoRfIssueStartCerts},
    {KVO_NID_hiddenCert, kvoRfHidden},
    {KVO_NID_genKAKeys, kvoRfGenKAKeys},
};

// Collects the flags of all listed purposes with OR, so a certificate with two known purposes gets
// both bits. An absent or undecodable extension yields 0.
unsigned purposeFlags(const TX509v3ExtList& exts)
{
    const x509v3ext* eku = exts.byNid(kNidExtKeyUsage);
    if (eku == nullptr) {
        return 0;
    }
    const kvo::ossl::EkuPtr usage(static_cast<EXTENDED_KEY_USAGE*>(eku->d2i()));
    if (!usage) {
        return 0;
    }
    unsigned flags = 0;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usage.get()); ++i) {
        const int nid = Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(usage.get(), i));
        for (const PurposeFlag& p : kPurposeFlags) {
            if (p.nid == nid) {
                flags |= p.flag;
            }
        }
    }
    return flags;
}

// Key usage is read from the decoded extension only: an absent extension grants no rights.
unsigned keyUsageFlags(const TX509v3ExtList& exts)
{
    const x509v3ext* ku = exts.byNid(kNidKeyUsage);
    if (ku == nullptr) {
        return 0;
    }
    const kvo::ossl::BitStringPtr bits(static_cast<ASN1_BIT_STRING*>(ku->d2i()));
    // The length check protects the read of the first byte below, since an empty bit string has
    // none.
    if (!bits || ASN1_STRING_length(bits.get()) < 1) {
        return 0;
    }
    // Bit 0 of a DER bit string is the highest bit of the first byte, so digitalSignature (bit 0)
    // is 0x80 and keyAgreement (bit 4) is 0x08. A byte of 0x88 sets both flags, 0xC0 only
    // kvoRfSign.
    const unsigned first = ASN1_STRING_get0_data(bits.get())[0];
    unsigned flags = 0;
    if ((first & 0x80) != 0) {
        flags |= kvoRfSign;
    }
    if ((first & 0x08) != 0) {
        flags |= kvoRfKeyAgreement;
    }
    return flags;
}

} // namespace

// The class number stays kcnBase until a derived class sets its own.
TKvo509Base::TKvo509Base()
{
    TKvo509Base::init(kcnBase);
}

TKvo509Base::~TKvo509Base() = default;

int TKvo509Base::_do_i2d(unsigned char*)
{
    return 0;
}

unsigned char* TKvo509Base::d2i(unsigned char* in, int)
{
    return in;
}

int TKvo509Base::derSize() const
{
    return 0;
}

// Must mirror writeAdditionalData(): four bytes, lowest first, holding the status. Bytes 01 02 00
// 00 give 513. On a short read status_ keeps its old value.
int TKvo509Base::readAdditionalData(TCBaseIOStream* stream)
{
    std::uint8_t bytes[4];
    if (stream == nullptr || stream->read(bytes, sizeof bytes) != static_cast<int>(sizeof bytes)) {
        return static_cast<int>(KVO_E_LOAD_OBJECT);
    }
    status_ = static_cast<std::int32_t>(kvo::bytes::loadLe32(bytes));
    return 0;
}

int TKvo509Base::writeAdditionalData(TCBaseIOStream* stream)
{
    std::uint8_t bytes[4];
    // The casts here and in readAdditionalData() carry negative values through: -1 is stored as FF
    // FF FF FF and is read back as -1.
    kvo::bytes::storeLe32(bytes, static_cast<std::uint32_t>(status_));
    if (stream == nullptr || stream->write(bytes, sizeof bytes) != static_cast<int>(sizeof bytes)) {
        return static_cast<int>(KVO_E_SAVE_OBJECT);
    }
    return 0;
}

// The pointers are only set to null; nothing they refer to is released.
void TKvo509Base::init(int classNumber)
{
    setClass(classNumber);
    status_ = 0;
    profile_ = nullptr;
    flags_ = 0;
    csp_ = nullptr;
    issuerCrt_ = nullptr;
}

bool TKvo509Base::empty()
{
    return true;
}

void TKvo509Base::free() {}

// The lazy getters take an empty string or a null profile_ to mean "not computed yet", so clearing
// these fields makes them work the values out again for the next content.
void TKvo509Base::clean()
{
    profile_ = nullptr;
    pattern_ = nullptr;
    profileIDStr_.clear();
    keyIDStr_.clear();
    userIDStr_.clear();
    userID_.clear();
    subject_.clean();
    caption_.clear();
}

void TKvo509Base::setCSP(TKvo509Csp* csp)
{
    csp_ = csp;
}

TKvo509Csp* TKvo509Base::getCSP() const
{
    return csp_;
}

TKvo509* TKvo509Base::getIssuerCrt() const
{
    return issuerCrt_;
}

// Keeps in step with getIssuersCount(): the base knows at most one issuer, at index 0, and any
// other index gives null.
TKvo509* TKvo509Base::getIssuerCrtNum(int i) const
{
    return i == 0 ? issuerCrt_ : nullptr;
}

int TKvo509Base::getIssuersCount() const
{
    return issuerCrt_ != nullptr ? 1 : 0;
}

TCString& TKvo509Base::getView(TCString& html, bool)
{
    return html;
}

TKvo509Name* TKvo509Base::getSubject() const
{
    return const_cast<TKvo509Name*>(&subject_);
}

// The name comes from the linked issuer certificate, so it is empty until issuerCrt_ is set. The
// caller gets a copy.
TKvo509Name TKvo509Base::getIssuer() const
{
    if (issuerCrt_ == nullptr) {
        return TKvo509Name();
    }
    const TKvo509Name* name = issuerCrt_->getSubject();
    return name != nullptr ? TKvo509Name(*name) : TKvo509Name();
}

// Reads into this very object and hands it to cb, whose result becomes the return value. When the
// read fails, cb is not called.
int TKvo509Base::x509Load(const TCString& path, int (*cb)(TKvo509Base*, void*), void* user)
{
    if (!read(path)) {
        return static_cast<int>(KVO_E_READ);
    }
    return cb != nullptr ? cb(this, user) : 0;
}

// Takes the public key from the signer and leaves the check to verify(), which in the base answers
// KVO_E_NOT_SUPPORTED.
int TKvo509Base::x509verify(TKvo509* signer)
{
    if (signer == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    return verify(signer->getPubKey());
}

int TKvo509Base::sign(TKvo509Csp*)
{
    return static_cast<int>(KVO_E_NOT_SUPPORTED);
}

int TKvo509Base::x509Sign(TKvo509* crt)
{
    if (crt == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    return sign(crt->getCSP());
}

int TKvo509Base::verify(TVmEvpKey*)
{
    return static_cast<int>(KVO_E_NOT_SUPPORTED);
}

// Null means that the object cannot be copied; TKvo509AnyList::selectBySerilal() passes over such
// objects.
TKvo509Base* TKvo509Base::duplicate()
{
    return nullptr;
}

// With this empty identifier getKeyIDStr() and getDBIDStr() have nothing to offer either, and a
// list insert will not replace by identity.
TCASN1OctetString TKvo509Base::getKeyID()
{
    return TCASN1OctetString();
}

TCASN1OctetString TKvo509Base::getUserID()
{
    // Computed on first use and kept until clean(); an empty result is tried again on the next
    // call.
    if (userID_.getLength() == 0) {
        userID_ = makeUserSerial(this);
    }
    return userID_;
}

TCASN1OctetString TKvo509Base::getIssuerKeyID()
{
    return TCASN1OctetString();
}

// The base has no serial number of its own, so the key identifier read as a 64-bit integer stands
// in for it. Look-ups by serial compare this value.
TCASN1Integer TKvo509Base::getSerial()
{
    return TCASN1Integer(getKeyID().asI64());
}

int TKvo509Base::getRevokeReason()
{
    return 0;
}

long TKvo509Base::getRevokeTime()
{
    return 0;
}

// This string is the identity by which TKvo509AnyList::insert() replaces objects and findObject()
// finds them.
TCString TKvo509Base::getDBIDStr()
{
    return getKeyIDStr();
}

TCString TKvo509Base::commonName() const
{
    return getName(*getSubject());
}

TCString TKvo509Base::getProfileIDStr()
{
    if (profileIDStr_.isEmpty()) {
        setupProfileIDStr();
    }
    return profileIDStr_;
}

void TKvo509Base::setupProfileIDStr() {}

TCString TKvo509Base::getEmail(int)
{
    return TCString();
}

TCStringList TKvo509Base::getEmails()
{
    return TCStringList();
}

TX509v3ExtList* TKvo509Base::getExtList()
{
    return nullptr;
}

// Gathers the role flags from the extended key usage, the key usage, the policies and the profile,
// and keeps them in flags_. Zero there means "not computed yet". Without an extension list the
// result is 0 and nothing is kept.
unsigned TKvo509Base::getFlags()
{
    if (flags_ != 0) {
        return flags_;
    }
    TX509v3ExtList* exts = getExtList();
    if (exts == nullptr) {
        return 0;
    }
    unsigned flags = purposeFlags(*exts);
    // A second source for kvoRfGenKAKeys besides the purpose table: the mere presence of this
    // extension is enough, its content is not decoded.
    if (exts->byNid(KVO_NID_kaPars) != nullptr) {
        flags |= kvoRfGenKAKeys;
    }
    flags |= keyUsageFlags(*exts);
    TCStringList policies;
    if (getPolicyShortNames(exts, &policies) && policies.find(TCString("UAEnforced")) != nullptr) {
        flags |= kvoRfEnforced;
    }
    // Exactly one of the two flags is added. An object without a profile counts as having no key
    // control.
    flags |= isVPKIControl() ? kvoRfKeyControl : kvoRfNoKeyControl;
    if (isLocalAdmin()) {
        flags |= kvoRfLocalAdmin;
    }
    flags_ = flags;
    return flags_;
}

long TKvo509Base::getDefStatus()
{
    return 0;
}

TVmEvpKey* TKvo509Base::getPubKey()
{
    return &pubKey_;
}

// Digests only the key bits of the public key structure, without its algorithm identifier. imitId
// selects the 8-byte imitID64() value, otherwise the result is a 32-byte hash. Every failure gives
// an empty string, so callers must check the length.
TCASN1OctetString TKvo509Base::getPubKeyHesh(bool imitId) const
{
    // The cast is needed because getX509_PUBKEY() is not const.
    X509_PUBKEY* pub = const_cast<TKvo509Base*>(this)->getX509_PUBKEY();
    if (pub == nullptr) {
        return TCASN1OctetString();
    }
    const unsigned char* bits = nullptr;
    int len = 0;
    // OpenSSL returns a pointer into pub here, so bits must not be freed and is valid only as long
    // as pub is.
    if (X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, pub) != 1 || bits == nullptr) {
        return TCASN1OctetString();
    }
    if (imitId) {
        const std::uint64_t id = imitID64(bits, len);
        // Zero is taken as failure, not as an identifier.
        if (id == 0) {
            return TCASN1OctetString();
        }
        std::uint8_t bytes[sizeof id];
        // The bytes follow the machine's own order: on a little-endian one 0x0102030405060708
        // becomes 08 07 06 05 04 03 02 01.
        std::memcpy(bytes, &id, sizeof id);
        return TCASN1OctetString(bytes, static_cast<int>(sizeof bytes));
    }
    TCNSG3411Hash hash;
    std::uint8_t value[32];
    if (bxl::isFailure(hash.update(bits, static_cast<unsigned>(len))) || !hash.getHash(value)) {
        return TCASN1OctetString();
    }
    return TCASN1OctetString(value, static_cast<int>(sizeof value));
}

X509_PUBKEY* TKvo509Base::getX509_PUBKEY()
{
    return nullptr;
}

bool TKvo509Base::isSelfIssued()
{
    return false;
}

int TKvo509Base::algID_nid()
{
    return 0;
}

const char* TKvo509Base::algID_sn()
{
    // The nid goes through mapDSTU_PB_nid() first, so the short name may belong to another nid
    // than the one algID_nid() returns.
    return Kvo_OBJ_nid2sn(mapDSTU_PB_nid(algID_nid()));
}

TCString* TKvo509Base::getLockPassword()
{
    return &lockPassword_;
}

TCString TKvo509Base::getCaption()
{
    if (caption_.isEmpty()) {
        // Joins the name and the subject's serial number, as in "Example, 12345", and keeps the
        // text until clean().
        caption_ = commonName() + ", " + getSubject()->getEntryByNid(kNidSerialNumber);
    }
    return caption_;
}

void TKvo509Base::appendDBDescriptor(TKvoDBDescriptor* d, std::uint64_t mask)
{
    if (d != nullptr) {
        d->assignObjectByFlags(this, mask);
    }
}

void TKvo509Base::setLockPassword(const char* text)
{
    // A null text is stored as an empty password.
    lockPassword_ = text != nullptr ? text : "";
}

void TKvo509Base::setFlag(unsigned mask, bool on)
{
    // Only the bits of mask change: with flags_ 5 and mask 4, switching off leaves 1.
    flags_ = on ? (flags_ | mask) : (flags_ & ~mask);
}

void TKvo509Base::setSubject(const TKvo509Name& name)
{
    subject_ = name;
}

// Tries the common name, then surname with given name, then the organization, and takes the first
// that is not empty. A given name without a surname is not used.
TCString TKvo509Base::getName(const TKvo509Name& name) const
{
    TCString text = name.commonName();
    if (text.isEmpty()) {
        text = name.getEntryByNid(kNidSurname);
        if (!text.isEmpty()) {
            text += " ";
            text += name.getEntryByNid(kNidGivenName);
        }
    }
    if (text.isEmpty()) {
        text = name.getEntryByNid(kNidOrganizationName);
    }
    return text;
}

TCString TKvo509Base::issuerName() const
{
    return getName(getIssuer());
}

TCString TKvo509Base::getCName() const
{
    return getSubject()->getCName();
}

TCString TKvo509Base::getSubjectSerialNumber() const
{
    return getSubject()->getEntryByNid(kNidSerialNumber);
}

TCString TKvo509Base::getKeyIDStr()
{
    if (keyIDStr_.isEmpty()) {
        // An object without a key identifier keeps the cache empty, so getKeyID() is asked again
        // each time.
        keyIDStr_ = getKeyID().toHex(false);
    }
    return keyIDStr_;
}

TCString TKvo509Base::getUserIDStr()
{
    if (userIDStr_.isEmpty()) {
        userIDStr_ = getUserID().toHex(false);
    }
    return userIDStr_;
}

TCString TKvo509Base::getIssuerKeyIDStr()
{
    return getIssuerKeyID().toHex(false);
}

TCString TKvo509Base::getSerialStr()
{
    return getSerial().toHex();
}

// Builds names such as "1234.crt" from identifier 1234 and ext "crt". A null ext falls back to the
// default extension of the object's class. Without a key identifier the result is empty, so no
// name consists of an extension alone.
TCString TKvo509Base::fileNameFromID(const char* ext)
{
    const TCString id = getKeyID().toHex(false);
    if (id.isEmpty()) {
        return TCString();
    }
    const char* extension = ext != nullptr ? ext : getKvoDef_ext(getClass());
    return id + "." + (extension != nullptr ? extension : "");
}

int TKvo509Base::scanProfileID()
{
    // The leading :: reaches the free function, which the method of the same name hides here.
    return ::scanProfileID(getProfileIDStr());
}

// Looks the descriptor up by the profile identifier string and remembers it until clean(). A
// failed look-up is not remembered and is repeated on the next call. The object does not delete
// the descriptor.
TCXProfileDescriptor* TKvo509Base::profile()
{
    if (profile_ == nullptr) {
        profile_ = getXProfileStr(getProfileIDStr());
    }
    return profile_;
}

int TKvo509Base::getProfileID()
{
    const TCXProfileDescriptor* p = profile();
    // Zero stands for an object without a known profile.
    return p != nullptr ? p->number : 0;
}

bool TKvo509Base::isLocalAdmin()
{
    const TCXProfileDescriptor* p = profile();
    return p != nullptr && (p->flags & pfCALocal) != 0;
}

bool TKvo509Base::isVPKIControl()
{
    const TCXProfileDescriptor* p = profile();
    return p != nullptr && (p->flags & pfKeyControl) != 0;
}

TCString TKvo509Base::getKindDescirption(bool)
{
    // Gives a text only when exactly one of the two flags is set. A key for both uses, or for
    // neither, falls to the default branch and gets an empty string. The leading space lets the
    // text follow other words directly.
    switch (getFlags() & (kvoRfSign | kvoRfKeyAgreement)) {
    case kvoRfSign:
        return TCString(" ЭЦП");
    case kvoRfKeyAgreement:
        return TCString(" связи");
    default:
        return TCString();
    }
}

const char* TKvo509Base::algID_ln()
{
    return Kvo_OBJ_nid2ln(algID_nid());
}

int TKvo509Base::algID()
{
    return Kvo_AlgID2Nid(static_cast<unsigned>(algID_nid()));
}

// Fills info from the token extension. On a false return info has not been touched, because it is
// written only after decoding has succeeded.
bool TKvo509Base::getMediaInfo(TKvoQFSDevInfo* info)
{
    TX509v3ExtList* exts = getExtList();
    const x509v3ext* ext = exts != nullptr ? exts->byNid(KVO_NID_tokenInfo) : nullptr;
    if (ext == nullptr || info == nullptr) {
        return false;
    }
    long type = 0;
    TCString serial;
    bool hasSerial = false;
    if (!kvo_objects::decodeTokenInfo(*ext, type, serial, hasSerial)) {
        return false;
    }
    // Zeroing first leaves mediaSerial an empty string when the extension carries no serial.
    std::memset(info, 0, sizeof *info);
    info->mediaType = static_cast<TKvoQFSMediatype>(type);
    if (hasSerial) {
        // At most 16 characters are kept, and the terminator at index 16 ends the text even when
        // the serial is longer: of 20 characters the first 16 remain.
        serial.strncpy(info->mediaSerial, 16);
        info->mediaSerial[16] = '\0';
    }
    return true;
}

TCString TKvo509Base::getMediaInfoStr()
{
    TKvoQFSDevInfo info{};
    if (!getMediaInfo(&info)) {
        return TCString();
    }
    TCString text;
    // Without a serial the text is just the prefix of the media type.
    text.sprintf("%s%s", Kvo_GetTokenPfx(static_cast<int>(info.mediaType)), info.mediaSerial);
    return text;
}

TKvo509BaseAPtr::~TKvo509BaseAPtr()
{
    // The holder owns its object; deleting a null pointer does nothing, so an empty holder needs
    // no check.
    delete p_;
}
