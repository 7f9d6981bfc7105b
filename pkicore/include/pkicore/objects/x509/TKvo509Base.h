// The common interface of every PKI object (certificate, request, request context, CRL, PKCS#7
// bundle, PKCS#12 safe bag, signed envelopes): status, role flags, identifiers, names, profile
// lookups and the view, with the base behaviour of each operation.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <baselib/TCCollection.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/objects/asn1/TCASN1Base.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>

class TKvo509;
class TKvo509Csp;
class TKvoDBDescriptor;
class TCXProfileDescriptor;
class TX509v3ExtList;
struct TKvoQFSDevInfo;

/// Role flags of an object (the flags word).
enum TKvoRoleFlag : unsigned {
    kvoRfIssueCerts = 0x1,
    kvoRfConfirmRequests = 0x2,
    kvoRfGenKeys = 0x4,
    kvoRfStartCert = 0x8,
    kvoRfLocalAdmin = 0x10,
    kvoRfTimeStamps = 0x20,
    kvoRfEnforced = 0x40,
    kvoRfConfirmRevRequests = 0x80,
    kvoRfLdapPublished = 0x100,
    kvoRfStamp = 0x200,
    kvoRfRoot = 0x400,
    kvoRfIssueStartCerts = 0x2000,
    kvoRfIssueCrls = 0x4000,
    kvoRfHidden = 0x8000,
    kvoRfKeyAgreement = 0x10000,
    kvoRfSign = 0x20000,
    kvoRfGenKAKeys = 0x40000,
    kvoRfIssuerKeyExpired = 0x80000,
    kvoRfEarlyGenerated = 0x100000,
    kvoRfKeyControl = 0x2000000,
    kvoRfNoKeyControl = 0x1000000,
    kvoRfHiddenObject = 0x80000000u,
};

/// Base of all PKI objects. Lazily filled values (profile ID text, profile, flags, key ID and user
/// ID texts, user ID, caption) are caches that clean() drops. The CSP, issuer certificate and
/// pattern are not owned. Not safe for concurrent use.
class PKICORE_API TKvo509Base : public TCASN1Base
{
public:
    TKvo509Base();
    TKvo509Base(const TKvo509Base&) = delete;
    TKvo509Base& operator=(const TKvo509Base&) = delete;
    ~TKvo509Base() override;

    int _do_i2d(unsigned char* out) override;
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// Reads the status as 4 little-endian bytes; 0, or 0xC0800032 when they cannot be read.
    int readAdditionalData(TCBaseIOStream* stream) override;
    /// Writes the status as 4 little-endian bytes; 0, or 0xC0800033 when they cannot be written.
    int writeAdditionalData(TCBaseIOStream* stream) override;

    /// Sets the class number; clears status, profile, flags, CSP and issuer certificate.
    virtual void init(int classNumber);
    virtual bool empty();
    virtual void free();
    /// Drops the profile, pattern, profile ID, key ID and user ID texts, user ID, subject and
    /// caption. Status, flags, CSP, issuer certificate, lock password and public key stay.
    virtual void clean();
    virtual void setCSP(TKvo509Csp* csp);
    virtual TKvo509Csp* getCSP() const;
    virtual TKvo509* getIssuerCrt() const;
    /// The issuer certificate for i = 0, else null.
    virtual TKvo509* getIssuerCrtNum(int i) const;
    virtual int getIssuersCount() const;
    /// Appends the HTML view to html and returns it; the base appends nothing.
    virtual TCString& getView(TCString& html, bool fullPage);
    /// The object's subject name (owned by the object).
    virtual TKvo509Name* getSubject() const;
    /// The issuer certificate's subject, or an empty name.
    virtual TKvo509Name getIssuer() const;
    /// Reads the file; 0xC0800002 when that fails, else cb(this, user) when cb is given, else 0.
    virtual int x509Load(const TCString& path, int (*cb)(TKvo509Base*, void*), void* user);
    /// verify() with the signer's public key; 0xC0800005 for a null signer.
    virtual int x509verify(TKvo509* signer);
    /// 0xC080000F in the base.
    virtual int sign(TKvo509Csp* csp);
    /// sign() with the certificate's context; 0xC0800005 for a null certificate.
    virtual int x509Sign(TKvo509* crt);
    /// 0xC080000F in the base.
    virtual int verify(TVmEvpKey* key);
    /// A new copy owned by the caller; null in the base.
    virtual TKvo509Base* duplicate();
    virtual TCASN1OctetString getKeyID();
    /// The user identifier, computed by makeUserSerial on first use.
    virtual TCASN1OctetString getUserID();
    virtual TCASN1OctetString getIssuerKeyID();
    /// An INTEGER of getKeyID().asI64().
    virtual TCASN1Integer getSerial();
    virtual int getRevokeReason();
    virtual long getRevokeTime();
    virtual TCString getDBIDStr();
    /// getName() of the subject.
    virtual TCString commonName() const;
    /// The profile ID text, set up first when it is empty.
    virtual TCString getProfileIDStr();
    virtual void setupProfileIDStr();
    virtual TCString getEmail(int i);
    virtual TCStringList getEmails();
    /// The object's extensions (owned by the object) or null.
    virtual TX509v3ExtList* getExtList();
    /// The role flags, computed from the extensions and the profile while the word is 0.
    virtual unsigned getFlags();
    virtual long getDefStatus();
    virtual TVmEvpKey* getPubKey();
    /// flag false: GOST 34.311 hash (32 bytes) of the public key bits; true: their 64-bit MAC
    /// identifier as 8 bytes in memory order. Empty without a public key (or a zero identifier).
    virtual TCASN1OctetString getPubKeyHesh(bool imitId) const;
    /// The object's public key structure (owned by the object) or null.
    virtual X509_PUBKEY* getX509_PUBKEY();
    virtual bool isSelfIssued();
    virtual int algID_nid();
    /// Short name of algID_nid(), every DSTU 4145 key number shown as 1017.
    virtual const char* algID_sn();
    virtual TCString* getLockPassword();
    /// commonName() + ", " + the subject's serialNumber, cached.
    virtual TCString getCaption();
    virtual void appendDBDescriptor(TKvoDBDescriptor* d, std::uint64_t mask);

    long* status() { return &status_; }
    void setStatus(long s) { status_ = s; }
    void setLockPassword(const char* text);
    void clearFlags() { flags_ = 0; }
    void setFlag(unsigned mask, bool on);
    TKvo509Base* getPattern() const { return pattern_; }
    void setPattern(TKvo509Base* p) { pattern_ = p; }
    void setIssuerCrt(TKvo509* crt) { issuerCrt_ = crt; }
    void setSubject(const TKvo509Name& name);

    /// The common name; else surname and given name; else the organisation.
    TCString getName(const TKvo509Name& name) const;
    TCString issuerName() const;
    TCString getCName() const;
    TCString getSubjectSerialNumber() const;
    TCString getKeyIDStr();
    TCString getUserIDStr();
    TCString getIssuerKeyIDStr();
    TCString getSerialStr();
    /// Hexadecimal key ID + "." + ext (the class's default extension for null); empty without a
    /// key ID.
    TCString fileNameFromID(const char* ext);
    /// The number after the last "." of the profile ID; -1 without one.
    int scanProfileID();
    /// The registered profile of the profile ID (not owned), looked up once; null when none.
    TCXProfileDescriptor* profile();
    int getProfileID();
    bool isLocalAdmin();
    bool isVPKIControl();
    bool isHidden() { return (getFlags() & kvoRfHiddenObject) != 0; }
    bool isForSign() { return (getFlags() & kvoRfSign) != 0; }
    bool isForKeyAgreement() { return (getFlags() & kvoRfKeyAgreement) != 0; }
    /// " ЭЦП", " связи" or empty text by the signature and key-agreement flags.
    TCString getKindDescirption(bool unused);
    const char* algID_ln();
    int algID();
    /// Fills info from the media-identifier extension; false without one.
    bool getMediaInfo(TKvoQFSDevInfo* info);
    /// Media-type prefix and media serial; empty text without media information.
    TCString getMediaInfoStr();

protected:
    long status_ = 0;
    TCString profileIDStr_;
    TCXProfileDescriptor* profile_ = nullptr;
    unsigned flags_ = 0;
    TKvo509Csp* csp_ = nullptr;
    TKvo509* issuerCrt_ = nullptr;
    TCString keyIDStr_;
    TCString userIDStr_;
    TKvo509Name subject_;
    TCASN1OctetString userID_;
    TCString lockPassword_;
    TCString caption_;
    TKvo509Base* pattern_ = nullptr;
    TVmEvpKey pubKey_;
};

/// Owns one object until unlockObj(): deletes it through its virtual destructor.
class PKICORE_API TKvo509BaseAPtr
{
public:
    explicit TKvo509BaseAPtr(TKvo509Base* p) : p_(p) {}
    TKvo509BaseAPtr(const TKvo509BaseAPtr&) = delete;
    TKvo509BaseAPtr& operator=(const TKvo509BaseAPtr&) = delete;
    ~TKvo509BaseAPtr();
    TKvo509Base* get() const { return p_; }
    TKvo509Base* operator->() const { return p_; }
    /// Gives the object up: the holder no longer deletes it.
    void unlockObj() { p_ = nullptr; }

private:
    TKvo509Base* p_;
};
