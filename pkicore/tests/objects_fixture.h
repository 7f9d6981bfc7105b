// A PKI object for tests of the object base, its routines and views: its extension list, key ID,
// profile ID and public key are set by the test. Also a table of profiles the lookup finds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/ext/kvo_v3_own.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "profile_lookup_impl.h"

class TestObject : public TKvo509Base
{
public:
    TestObject() = default;
    ~TestObject() override { X509_PUBKEY_free(pub); }

    TX509v3ExtList* getExtList() override { return withExts ? &exts : nullptr; }
    TCASN1OctetString getKeyID() override { return keyID; }
    X509_PUBKEY* getX509_PUBKEY() override { return pub; }
    void setupProfileIDStr() override { profileIDStr_ = profileOid; }
    TKvo509Name& subject() { return subject_; }

    bool withExts = true;
    TX509v3ExtList exts;
    TCASN1OctetString keyID;
    TCString profileOid;
    X509_PUBKEY* pub = nullptr;
};

/// The value bytes as an extension of nid, appended to the list.
inline void addRawExt(TX509v3ExtList& list, int nid, const std::vector<unsigned char>& der)
{
    ASN1_OCTET_STRING* v = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(v, der.data(), static_cast<int>(der.size()));
    X509_EXTENSION* e = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), 0, v);
    ASN1_OCTET_STRING_free(v);
    list.insert(new x509v3ext(e, false));
}

/// Directory attributes as (system number, text) pairs, encoded as the extension's value.
inline std::vector<unsigned char> attributesDer(const std::vector<std::pair<int, const char*>>& items)
{
    SUBJECT_DIRECTORY_ATTRIBUTES* attrs = SUBJECT_DIRECTORY_ATTRIBUTES_new();
    for (const auto& [nid, text] : items) {
        sk_X509_ATTRIBUTE_push(
            attrs, X509_ATTRIBUTE_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), MBSTRING_UTF8,
                                                reinterpret_cast<const unsigned char*>(text), -1));
    }
    unsigned char* p = nullptr;
    const int n = i2d_SUBJECT_DIRECTORY_ATTRIBUTES(attrs, &p);
    std::vector<unsigned char> der(p, p + n);
    OPENSSL_free(p);
    SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
    return der;
}

/// The DER of a SEQUENCE holding one OBJECT IDENTIFIER (the profile extension's value).
inline std::vector<unsigned char> profileValue(const char* oid)
{
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_OBJECT(obj, &der);
    ASN1_OBJECT_free(obj);
    std::vector<unsigned char> v{0x30, static_cast<unsigned char>(n)};
    for (int i = 0; i < n; ++i) {
        v.push_back(der[i]);
    }
    OPENSSL_free(der);
    return v;
}

/// The DER of certificate policies holding the one policy oid.
inline std::vector<unsigned char> policiesValue(const char* oid)
{
    const std::vector<unsigned char> inner = profileValue(oid);
    std::vector<unsigned char> v{0x30, static_cast<unsigned char>(inner.size())};
    for (const unsigned char b : inner) {
        v.push_back(b);
    }
    return v;
}

/// Profiles the lookup finds while the scope lives, by their profileOID texts.
class ProfileScope
{
public:
    explicit ProfileScope(std::vector<TCXProfileDescriptor*> profiles)
    {
        table() = std::move(profiles);
        previous_ = kvo::keys::setXProfileFinder(&find);
    }
    ~ProfileScope()
    {
        kvo::keys::setXProfileFinder(previous_);
        table().clear();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    static int& lookups()
    {
        static int n = 0;
        return n;
    }

private:
    static std::vector<TCXProfileDescriptor*>& table()
    {
        static std::vector<TCXProfileDescriptor*> t;
        return t;
    }
    static TCXProfileDescriptor* find(const TCString& id)
    {
        ++lookups();
        for (TCXProfileDescriptor* p : table()) {
            if (p->profileOID == id.c_str()) {
                return p;
            }
        }
        return nullptr;
    }
    kvo::keys::XProfileFinder previous_;
};

inline std::string str(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

/// The dotted identifier of a system object.
inline std::string oidOf(int nid)
{
    char text[128] = {};
    Kvo_OBJ_obj2txt(text, sizeof text, Kvo_OBJ_nid2obj(nid), 1);
    return text;
}
