// The owning list of a certificate's, request's or CRL's extensions: lookups, replacement, key
// usage and extended key usage edits, enumeration and CRL distribution points.
#include <pkicore/objects/x509/x509v3ext.h>

#include <cstring>
#include <memory>
#include <string>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

namespace {

using kvo::ossl::kNidCrlDistributionPoints;
using kvo::ossl::kNidExtKeyUsage;
using kvo::ossl::kNidFreshestCrl;
using kvo::ossl::kNidKeyUsage;
// Key-usage bits the list edits.
constexpr int kKeyUsageBits = 16;

bool startsWithIC(const std::string& s, const char* prefix)
{
    // The length test keeps a text shorter than the prefix from matching; case is ignored, so
    // "LDAP:" matches "ldap:".
    const size_t n = std::strlen(prefix);
    return s.size() >= n && OPENSSL_strncasecmp(s.c_str(), prefix, n) == 0;
}

} // namespace

TX509v3ExtList::TX509v3ExtList() : TCCollection<x509v3ext>(8, 8) {}

TX509v3ExtList::TX509v3ExtList(const STACK_OF(X509_EXTENSION) * stack) : TCCollection<x509v3ext>(8, 8)
{
    setStack(stack);
}

TX509v3ExtList::~TX509v3ExtList() = default;

void TX509v3ExtList::setStack(const STACK_OF(X509_EXTENSION) * stack)
{
    // The old items go first, so the list never mixes two sources; a null stack just leaves it
    // empty.
    freeAll();
    const int n = stack != nullptr ? sk_X509_EXTENSION_num(stack) : 0;
    for (int i = 0; i < n; ++i) {
        insert(new x509v3ext(sk_X509_EXTENSION_value(stack, i), true));
    }
}

void TX509v3ExtList::setFrom(const TX509v3ExtList& other)
{
    // Without this test, setting a list from itself would free the items before they could be
    // copied.
    if (&other == this) {
        return;
    }
    freeAll();
    for (int i = 0; i < other.getCount(); ++i) {
        insert(new x509v3ext(*other.at(i)));
    }
}

int TX509v3ExtList::indexOfNid(int nid) const
{
    // 0 is OpenSSL's "undefined" number. Searching for it could match an extension whose type is
    // simply not registered, so it is never found.
    if (nid == 0) {
        return -1;
    }
    for (int i = 0; i < getCount(); ++i) {
        if (at(i)->nid() == nid) {
            return i;
        }
    }
    return -1;
}

x509v3ext* TX509v3ExtList::byNid(int nid) const
{
    const int i = indexOfNid(nid);
    return i < 0 ? nullptr : at(i);
}

// The result is a newly decoded structure whose type depends on nid, and the caller must free it
// with the matching function. Null stands for an absent extension as well as for one that cannot
// be decoded.
void* TX509v3ExtList::d2iExt(int nid) const
{
    const x509v3ext* e = byNid(nid);
    return e != nullptr ? e->d2i() : nullptr;
}

// Removes the first match only, which is enough while the list is filled through replace and
// addExt, since both call this before inserting. setStack does not look for duplicates.
bool TX509v3ExtList::delByNid(int nid)
{
    const int i = indexOfNid(nid);
    if (i < 0) {
        return false;
    }
    atFree(i);
    return true;
}

void TX509v3ExtList::replace(int nid, X509_EXTENSION* ext)
{
    delByNid(nid);
    if (ext != nullptr) {
        // With false the item takes ext over, so the caller must not free it afterwards, as
        // setKAExtPars shows. A null ext makes the whole call a plain deletion.
        insert(new x509v3ext(ext, false));
    }
}

x509v3ext* TX509v3ExtList::addExt(int nid, void* value, bool critical)
{
    // The old extension goes before the new one is built, so after a null result the list has
    // neither. A value decoded by d2iExt is separate from the list and stays usable across this
    // deletion.
    delByNid(nid);
    auto* e = new x509v3ext(nid, value, critical);
    if (!e->isValid()) {
        delete e;
        return nullptr;
    }
    insert(e);
    return e;
}

x509v3ext* TX509v3ExtList::addExt(int nid, const TCString& value, X509V3_CTX* ctx)
{
    delByNid(nid);
    auto* e = new x509v3ext(nid, value, ctx);
    if (!e->isValid()) {
        delete e;
        return nullptr;
    }
    // From here on the list owns the object; the returned pointer is good only until that entry is
    // replaced or deleted.
    insert(e);
    return e;
}

// All or nothing: if any extension could not be copied, the partial stack is freed with its
// contents and null is returned. An empty list gives null too. The caller owns a returned stack.
STACK_OF(X509_EXTENSION) * TX509v3ExtList::makeExtStack() const
{
    if (getCount() == 0) {
        return nullptr;
    }
    STACK_OF(X509_EXTENSION)* stack = nullptr;
    if (pushIntoStack(&stack) != getCount()) {
        sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
        return nullptr;
    }
    return stack;
}

// Appends copies to the caller's stack, creating it if *stack is null, and returns how many went
// in. It stops at the first failure and leaves the earlier copies in place, so success has to be
// checked by comparing the result with getCount().
int TX509v3ExtList::pushIntoStack(STACK_OF(X509_EXTENSION) * *stack) const
{
    if (stack == nullptr) {
        return 0;
    }
    if (*stack == nullptr) {
        *stack = sk_X509_EXTENSION_new_null();
        if (*stack == nullptr) {
            return 0;
        }
    }
    int pushed = 0;
    for (int i = 0; i < getCount(); ++i) {
        X509_EXTENSION* dup = at(i)->get(true);
        if (dup == nullptr || sk_X509_EXTENSION_push(*stack, dup) == 0) {
            // Reached when the copy failed or when the push did. In the second case the stack did
            // not take the copy, so it is freed here; null is accepted for the first.
            X509_EXTENSION_free(dup);
            break;
        }
        ++pushed;
    }
    return pushed;
}

TCASN1OctetString TX509v3ExtList::getID(int nid) const
{
    const x509v3ext* e = byNid(nid);
    if (e == nullptr || !e->isValid()) {
        return TCASN1OctetString();
    }
    // The extension's value is itself an encoded OCTET STRING, so it is unpacked once more. A
    // value of bytes 04 14 followed by 20 bytes yields just those 20.
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(e->get(false));
    const unsigned char* p = ASN1_STRING_get0_data(v);
    ASN1_OCTET_STRING* id = d2i_ASN1_OCTET_STRING(nullptr, &p, ASN1_STRING_length(v));
    if (id == nullptr) {
        return TCASN1OctetString();
    }
    TCASN1OctetString out(id, true);
    ASN1_OCTET_STRING_free(id);
    return out;
}

int TX509v3ExtList::chageKU(unsigned set, unsigned clear)
{
    // An absent key usage grants nothing: the edit starts from no bits, never from "all".
    ASN1_BIT_STRING* bits = static_cast<ASN1_BIT_STRING*>(d2iExt(kNidKeyUsage));
    if (bits == nullptr) {
        bits = ASN1_BIT_STRING_new();
    }
    if (bits == nullptr) {
        return 0;
    }
    // The masks count bits as the BIT STRING does, bit i being 1 << i, so certificate signing (bit
    // 5) is 0x20 here and not the library word's 0x0004. Set wins over clear: set 0x21 with clear
    // 0x03 turns on bits 0 and 5 and turns off bit 1. Bits in neither mask stay.
    for (int i = 0; i < kKeyUsageBits; ++i) {
        const unsigned mask = 1u << i;
        if ((set & mask) != 0) {
            ASN1_BIT_STRING_set_bit(bits, i, 1);
        } else if ((clear & mask) != 0) {
            ASN1_BIT_STRING_set_bit(bits, i, 0);
        }
    }
    addExt(kNidKeyUsage, bits, true);
    ASN1_BIT_STRING_free(bits);
    return 0;
}

void TX509v3ExtList::addEKUFlag(int nid)
{
    kvo::ossl::EkuPtr eku(static_cast<EXTENDED_KEY_USAGE*>(d2iExt(kNidExtKeyUsage)));
    // Only an existing extended key usage is widened. If there is none, none is created, and if
    // the purpose is already listed the extension is not rewritten.
    if (eku && addExtKUFlag(eku.get(), nid)) {
        addExt(kNidExtKeyUsage, eku.get(), false);
    }
}

void TX509v3ExtList::addEKUTempFlag()
{
    addEKUFlag(KVO_NID_tempCertificate);
}

bool TX509v3ExtList::haseEKUTempFlag() const
{
    kvo::ossl::EkuPtr eku(static_cast<EXTENDED_KEY_USAGE*>(d2iExt(kNidExtKeyUsage)));
    if (!eku) {
        return false;
    }
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku.get()); ++i) {
        if (Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(eku.get(), i)) == KVO_NID_tempCertificate) {
            return true;
        }
    }
    return false;
}

void TX509v3ExtList::delEKUTempFlag()
{
    kvo::ossl::EkuPtr eku(static_cast<EXTENDED_KEY_USAGE*>(d2iExt(kNidExtKeyUsage)));
    if (!eku) {
        return;
    }
    bool removed = false;
    // Each call removes one entry, hence the loop, and the second purpose is tried only when the
    // first is no longer found. From temp, genKA, temp the passes remove temp, temp and genKA, and
    // the fourth ends the loop.
    while (delExtKUFlag(eku.get(), KVO_NID_tempCertificate) || delExtKUFlag(eku.get(), KVO_NID_genKAKeys)) {
        removed = true;
    }
    if (removed) {
        addExt(kNidExtKeyUsage, eku.get(), false);
    }
}

// The caller owns the result and frees it with X509_ALGOR_free. Null means that the extension is
// absent or does not decode.
X509_ALGOR* TX509v3ExtList::getKAExtPars() const
{
    const x509v3ext* e = byNid(KVO_NID_kaPars);
    if (e == nullptr || !e->isValid()) {
        return nullptr;
    }
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(e->get(false));
    const unsigned char* p = ASN1_STRING_get0_data(v);
    return d2i_X509_ALGOR(nullptr, &p, ASN1_STRING_length(v));
}

bool TX509v3ExtList::setKAExtPars(X509_ALGOR* pars)
{
    ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(KVO_NID_kaPars);
    if (pars == nullptr || obj == nullptr) {
        return false;
    }
    unsigned char* der = nullptr;
    const int n = i2d_X509_ALGOR(pars, &der);
    if (n <= 0) {
        return false;
    }
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    X509_EXTENSION* ext = nullptr;
    if (value != nullptr && ASN1_OCTET_STRING_set(value, der, n) == 1) {
        ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, value);
    }
    // The new extension holds its own copy of the value, so both temporary buffers are released
    // here whether or not it was made.
    ASN1_OCTET_STRING_free(value);
    OPENSSL_free(der);
    if (ext == nullptr) {
        return false;
    }
    // The list is touched only now, so any failure above leaves the former parameters in place.
    replace(KVO_NID_kaPars, ext);
    return true;
}

// The callback steers the search: 0 goes on to the next extension with the same OID, a positive
// answer ends that OID and counts it, and a negative one stops everything and is returned. For
// three OIDs answered 1, 0 and 1 the result is 2.
int TX509v3ExtList::enumExts(const char* oids, EnumCallback callback, void* user) const
{
    if (oids == nullptr || callback == nullptr) {
        return 0;
    }
    TCStringList items;
    items.assignText(TCString(oids), ";\n");
    int found = 0;
    for (int k = 0; k < items.count(); ++k) {
        TCString item = *items.at(k);
        item.trim();
        if (item.isEmpty()) {
            continue;
        }
        // Reset for each OID, so one that matches no extension is not counted with the answer of
        // the OID before it.
        int last = 0;
        for (int i = 0; i < getCount(); ++i) {
            const x509v3ext* e = at(i);
            if (e->oid().compare(item.c_str()) != 0) {
                continue;
            }
            int len = 0;
            const unsigned char* data = e->valueBytes(len);
            const TCString sn = e->sn();
            const TCString ln = e->ln();
            last = callback(item.c_str(), sn.c_str(), ln.c_str(), data, len, user);
            if (last != 0) {
                break;
            }
        }
        if (last < 0) {
            return last;
        }
        if (last > 0) {
            ++found;
        }
    }
    return found;
}

// True means that the stack has changed, which is how addEKUFlag knows to write the extension
// back; a purpose already present and a failure both give false.
bool addExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid)
{
    if (stack == nullptr) {
        return false;
    }
    for (int i = 0; i < sk_ASN1_OBJECT_num(stack); ++i) {
        if (Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(stack, i)) == nid) {
            return false;
        }
    }
    // The stack frees its entries in the end, so it gets a copy and not the object from the shared
    // table. An unknown nid gives null, which OBJ_dup passes through to the test below.
    ASN1_OBJECT* obj = OBJ_dup(Kvo_OBJ_nid2obj(nid));
    if (obj == nullptr) {
        return false;
    }
    if (sk_ASN1_OBJECT_push(stack, obj) == 0) {
        ASN1_OBJECT_free(obj);
        return false;
    }
    return true;
}

bool delExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid)
{
    if (stack == nullptr) {
        return false;
    }
    for (int i = 0; i < sk_ASN1_OBJECT_num(stack); ++i) {
        if (Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(stack, i)) == nid) {
            // Deleting from the stack only hands the entry back, so it must be freed as well. The
            // function returns at once because the positions after i have shifted.
            ASN1_OBJECT_free(sk_ASN1_OBJECT_delete(stack, i));
            return true;
        }
    }
    return false;
}

TCString stripLDP_dn(const TCString& uri)
{
    const std::string s(uri.c_str(), uri.length());
    const size_t q = s.find('?');
    if (q == std::string::npos) {
        return TCString();
    }
    // The text is cut at the first '?' before the last slash is looked for, so a slash in the
    // query part cannot mislead it. From "host/cn=CA,o=Org?attr" comes "cn=CA,o=Org"; without a
    // '?' the result is empty.
    const std::string head = s.substr(0, q);
    const size_t slash = head.rfind('/');
    return TCString(head.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

int getCDPList(const STACK_OF(X509_EXTENSION) * exts, TCStringList& list, const TCFlags<unsigned>& flags,
               int nid)
{
    if (nid == 0) {
        // Applies only if the caller names no extension; an explicit nid makes flag 0x400
        // irrelevant.
        nid = flags.checkFlags(0x400) ? kNidFreshestCrl : kNidCrlDistributionPoints;
    }
    const TX509v3ExtList all(exts);
    kvo::ossl::Ptr<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points(
        static_cast<CRL_DIST_POINTS*>(all.d2iExt(nid)));
    if (!points) {
        return 0;
    }
    // The points are visited from last to first, so the addresses are added in the reverse of
    // their order in the extension.
    for (int i = sk_DIST_POINT_num(points.get()) - 1; i >= 0; --i) {
        const DIST_POINT* dp = sk_DIST_POINT_value(points.get(), i);
        // Type 0 is a full name; a name relative to the CRL issuer has no address to give. Of a
        // full name only the first entry is looked at, and it must be a URI.
        if (dp->distpoint == nullptr || dp->distpoint->type != 0 ||
            sk_GENERAL_NAME_num(dp->distpoint->name.fullname) < 1) {
            continue;
        }
        const GENERAL_NAME* gen = sk_GENERAL_NAME_value(dp->distpoint->name.fullname, 0);
        if (gen->type != GEN_URI) {
            continue;
        }
        const ASN1_IA5STRING* u = gen->d.uniformResourceIdentifier;
        const std::string uri(reinterpret_cast<const char*>(ASN1_STRING_get0_data(u)),
                              static_cast<size_t>(ASN1_STRING_length(u)));
        TCString text;
        text.setString(uri.data(), static_cast<unsigned>(uri.size()));
        if (startsWithIC(uri, "ldap:") && flags.checkFlags(1)) {
            list.add(flags.checkFlags(0x100) ? stripLDP_dn(text) : text);
        } else if (startsWithIC(uri, "http:") && flags.checkFlags(2)) {
            list.add(text);
        } else if (startsWithIC(uri, "ftp:") && flags.checkFlags(4)) {
            list.add(text);
        } else if (flags.checkFlags(8)) {
            list.add(text);
        }
    }
    // The count covers the whole list, with any entries that the caller had in it before the call.
    return list.count();
}

void addExtensionsPoint(TCString& out, int& counter, const char* format, const char* list)
{
    if (format == nullptr || list == nullptr) {
        return;
    }
    TCStringList pieces;
    pieces.assignText(TCString(list), ';');
    for (int i = 0; i < pieces.count(); ++i) {
        // The format's %d and %s are filled here: no text reaches a printf format.
        const std::string piece(pieces.at(i)->c_str(), pieces.at(i)->length());
        // The counter belongs to the caller and goes on across calls. Starting at 3, the format
        // "%d=%s " with the list "a;b" appends "3=a 4=b " and leaves the counter at 5.
        const int number = counter++;
        std::string line;
        for (const char* f = format; *f != '\0'; ++f) {
            // Tested before the other forms so that "%%d" comes out as the text "%d" and not as a
            // number. An unknown form, or a lone '%' at the end, is copied as it stands.
            if (f[0] == '%' && f[1] == '%') {
                line.push_back('%');
                ++f;
            } else if (f[0] == '%' && (f[1] == 'd' || f[1] == 'i')) {
                line += std::to_string(number);
                ++f;
            } else if (f[0] == '%' && f[1] == 's') {
                line += piece;
                ++f;
            } else {
                line.push_back(*f);
            }
        }
        out += line.c_str();
    }
}

void TX509v3ExtList::getHtml(TCString& html) const
{
    for (int i = 0; i < getCount(); ++i) {
        html += at(i)->getHtml();
    }
}

int TX509v3ExtList::mergeExt(TCXExtList* templates)
{
    if (templates == nullptr) {
        return 0;
    }
    for (int i = 0; i < templates->count(); ++i) {
        TCX509ExtEntry* t = templates->at(i);
        if (t == nullptr) {
            continue;
        }
        // The list's own extension goes even if the template then makes nothing, so a template can
        // also serve to remove one.
        delByNid(t->getNid());
        if (x509v3ext* made = t->createV3Ext()) {
            insert(made);
        }
    }
    // This is the number of templates, including null entries and those that produced no
    // extension, and not the number inserted.
    return templates->count();
}
