// The crypto-parameter template: which DSTU 4145 domain parameters each certificate profile signs
// and agrees keys with, profile captions and parameter descriptions, carried certificates; kept as
// one secret bag in an unprotected PKCS#12 file. The owning class and the C functions that load,
// decode and save template files and hand token key generation its parameters.
#pragma once

#include <cstdint>

#include <baselib/TCString.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>
#include <pkicore/ossl/pkcs/p12_crypto_template.h>

class TCBaseDomainPars;
class TKvo509;
class TKvo509List;

/// Owns one decoded template, or none. The default entry (number 0) and the default profile
/// (number 0) are looked up whenever a template is set or decoded and point into it. Used by one
/// thread at a time.
class PKICORE_API TKvoP12Template
{
public:
    /// A new empty template (version 0, no entries, no profiles).
    TKvoP12Template();
    /// Takes t over (null: none).
    explicit TKvoP12Template(PKCS12_CRYPTO_TEMPLATE* t);
    /// Decodes length bytes of DER; holds nothing when they do not decode.
    TKvoP12Template(const void* der, unsigned int length);
    TKvoP12Template(const TKvoP12Template&) = delete;
    TKvoP12Template& operator=(const TKvoP12Template&) = delete;
    virtual ~TKvoP12Template();

    /// Frees the held template and decodes a new one. False, holding none, when the bytes are not
    /// one whole template.
    virtual bool d2i(const unsigned char* data, unsigned int length);

    /// Frees the held template and takes t over (null: none); finds the defaults.
    void set(PKCS12_CRYPTO_TEMPLATE* t);
    void free();
    bool isGood() const { return template_ != nullptr; }
    PKCS12_CRYPTO_TEMPLATE* get() const { return template_; }
    STACK_OF(PKCS12_CRYPTO_PARS) * pars() const;
    STACK_OF(PKCS12_PROFILE_TEMPLATE) * profiles() const;
    STACK_OF(X509) * certs() const;
    STACK_OF(X509_ATTRIBUTE) * attrs() const;
    PKCS12_CRYPTO_PARS* defaultPars() const { return defPars_; }
    PKCS12_PROFILE_TEMPLATE* defaultProfile() const { return defProfile_; }

    /// out length: the DER of the template, allocated by the crypto library (free it with
    /// CRYPTO_free / OPENSSL_free); null when none is held or it cannot be encoded.
    unsigned char* i2d(unsigned int& length) const;

    int parsCount() const;
    int profilesCount() const;
    int certsCount() const;
    int attrsCount() const;
    /// Items owned by the template; null outside the list.
    PKCS12_CRYPTO_PARS* parAt(int i) const;
    PKCS12_PROFILE_TEMPLATE* profileAt(int i) const;
    X509_ATTRIBUTE* attrAt(int i) const;
    /// The certificate (owned by the template) or, with copy, a copy the caller frees.
    X509* certAt(int i, bool copy) const;

    /// Add a certificate unless one with its subject key identifier is listed: 0, or 0xC0800026
    /// at the first failure.
    KvoStatus addCertificate(const TKvo509& cert);
    KvoStatus addX509List(TKvo509List& list);
    /// Appends a copy of every listed certificate to list.
    void getX509List(TKvo509List& list) const;
    /// Frees the certificate list, which is then absent.
    void clearCerts();

    /// The entry with that identifier (dotted text, an object, or the number n of
    /// 1.3.6.1.4.1.7845.4.1.2.n), or null.
    PKCS12_CRYPTO_PARS* parByOID(const char* oidText) const;
    PKCS12_CRYPTO_PARS* parByObject(const ASN1_OBJECT* id) const;
    PKCS12_CRYPTO_PARS* parByID(int n) const;
    /// Removes and frees the entry.
    void freeParameters(PKCS12_CRYPTO_PARS* entry);
    /// Replaces entry n by one holding a copy of algor: 0, 0xC0800001 or 0xC0800005 (no template).
    KvoStatus addParameters(const X509_ALGOR* algor, int n);
    /// Replaces the entry by one made from DSTU 4145 parameters: 0; 0xC0800017 for parameters of
    /// another algorithm; 0xC0800026 when they do not fill a DSTU record; 0xC080000C when the
    /// entry cannot be made; 0xC0800005 without a template.
    KvoStatus addParameters(TCBaseDomainPars* pars, const char* oidText);
    KvoStatus addParameters(TCBaseDomainPars* pars, int n);

    PKCS12_PROFILE_TEMPLATE* profileBID(int profileNumber) const;
    PKCS12_PROFILE_TEMPLATE* profileByObject(const ASN1_OBJECT* id) const;
    /// Finds or adds the profile's record: caption (code page 1251) stored as UTF-8, signing entry,
    /// key-agreement entry (none when negative). The record, or null without a template.
    PKCS12_PROFILE_TEMPLATE* addProfile(int profileNumber, const char* caption, int signParsNumber,
                                        int kaParsNumber);
    void deleteProfile(int profileNumber);
    /// The caption becomes the UTF-8 of caption; false for a missing record.
    bool setProfileCaption(PKCS12_PROFILE_TEMPLATE* record, const TCString& caption);
    bool setProfileCaption(int profileNumber, const TCString& caption);
    /// The caption in code page 1251, or "Отсутствует описание для профиля с ID=%d"; returns out.
    TCString& getProfileCaption(int profileNumber, TCString& out) const;

    /// The record's parameter description (code page 1251 text, kept as UTF-8); false for a
    /// missing record.
    bool setProfileParamsDescriptor(PKCS12_PROFILE_TEMPLATE* record, const char* text);
    bool setProfileParamsDescriptor(int profileNumber, const char* text);
    /// True and the description when the record has one.
    bool getProfileParamsDescriptor(const PKCS12_PROFILE_TEMPLATE* record, TCString& out) const;
    bool getProfileParamsDescriptor(int profileNumber, TCString& out) const;

    /// The entry a profile uses for signing or key agreement: the profile's record, else the
    /// default profile's; a record without a key-agreement entry uses the default entry. Null
    /// when neither record exists or the named entry is missing.
    PKCS12_CRYPTO_PARS* searchCryptoPars(int profileNumber, bool keyAgreement) const;
    /// The algorithm identifier of that entry (owned by the template), or null.
    X509_ALGOR* getCryptoParamters(int profileNumber, bool keyAgreement) const;
    /// True when the profile's record, or the default profile, names a key-agreement entry.
    bool specifyKAPars(int profileNumber) const;
    /// pars takes the entry's parameters: 0xC0800005 without an entry, else fromX509_ALGOR's status.
    KvoStatus initCryptoParamters(TCBaseDomainPars& pars, int profileNumber, bool keyAgreement) const;

    void findDefaultPars();
    /// Appends the text view (entries, profiles, certificates; code page 1251); nothing without a
    /// template. Returns out.
    TCString& getView(TCString& out) const;

private:
    PKCS12_CRYPTO_TEMPLATE* template_ = nullptr;
    PKCS12_CRYPTO_PARS* defPars_ = nullptr;
    PKCS12_PROFILE_TEMPLATE* defProfile_ = nullptr;
};

extern "C" {

/// Reads the template file into tmpl: 0xC0800002 when it cannot be read, else d2iP12Template's
/// status.
PKICORE_API KvoStatus loadP12Template(const char* fileName, TKvoP12Template* tmpl);
/// Reads the first template bag of a PKCS#12 file (opened with the empty password) into tmpl.
/// 0 also when there is no template bag (tmpl then holds none); 0xC0800050 for a native key
/// container; 0xC080000D for a template bag that does not decode; the PKCS#12 library's statuses
/// mapped (pfxMapStatus); 0xC0800005 for null arguments.
PKICORE_API KvoStatus d2iP12Template(const void* data, unsigned int length, TKvoP12Template* tmpl);
/// Writes the template as an unprotected PKCS#12 file holding one template bag, replacing the
/// file whole or not at all. 0xC080000C when the template or its bag cannot be encoded; the
/// PKCS#12 library's statuses; 0xC0400000 | error number when the file cannot be written.
PKICORE_API KvoStatus saveP12Template(const char* fileName, TKvoP12Template* tmpl);
/// The DER of the DSTU 4145 parameters a token generates a key of the profile with: flags must
/// hold 0x10000 (key agreement) or 0x20000 (signature), else 0xC0800005; the profile's entry, else
/// profile 0's; none: 0xC0800046. out null: only *outLength is set. *outLength (in: room) shorter
/// than the result: set to the result's length, 0xC0800006. Else copied, *outLength its length, 0.
PKICORE_API KvoStatus getP11GeneratePars(TKvoP12Template* tmpl, int profileNumber, unsigned int flags,
                                         void* out, unsigned int* outLength);

} // extern "C"
