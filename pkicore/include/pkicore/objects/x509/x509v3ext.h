// X.509 v3 extensions: one owned extension with its names and text view, the owning list a
// certificate, request or CRL keeps them in, key-usage edits, registered text views and CRL
// distribution points.
#pragma once

#include <openssl/types.h>
#include <openssl/x509v3.h>

#include <baselib/TCCollection.h>
#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>

class TCXExtList;

/// One owned X509_EXTENSION, never null after construction; an empty extension (no object, no
/// value) stands for none. Object numbers are the system's. Not safe for concurrent use.
class PKICORE_API x509v3ext
{
public:
    /// A new empty extension.
    x509v3ext();
    /// Encoded from a decoded value by the library's method for nid; empty when that fails.
    x509v3ext(int nid, void* value, bool critical);
    /// Takes ext over, or a duplicate of it when copy is set; empty for null.
    x509v3ext(X509_EXTENSION* ext, bool copy);
    x509v3ext(const x509v3ext& other);
    x509v3ext& operator=(const x509v3ext& other);
    /// From a configuration-string value (create).
    x509v3ext(int nid, const TCString& value, X509V3_CTX* ctx);
    /// From a configuration section (createConf).
    x509v3ext(int nid, const char* section, const char* text);
    virtual ~x509v3ext();

    /// From a configuration-string value such as "critical, digitalSignature" against ctx (one
    /// without configuration when null). Empty for an empty or over-long value or a failure.
    bool create(int nid, const TCString& value, X509V3_CTX* ctx);
    /// section is "@name" (or "critical,@name"): text (lines "key = value") is read as that section and the
    /// extension is built from "@name" against it. Directives (lines starting with '.') are refused, and the
    /// section name must be a plain word. Empty on any failure.
    bool createConf(int nid, const char* section, const char* text);

    /// Replaces the extension by a duplicate of ext (empty for null).
    void set(const X509_EXTENSION* ext);
    /// Takes a non-null ext over; null keeps the held one.
    void setX509_Ext(X509_EXTENSION* ext);
    /// dup: a duplicate the caller frees with X509_EXTENSION_free; else the extension itself.
    X509_EXTENSION* get(bool dup) const;

    int nid() const;
    /// Short and long names of the object; empty when the system does not know it.
    TCString sn() const;
    TCString ln() const;
    /// The object identifier in dotted digits; empty without an object.
    TCString oid() const;
    TCString getObject() const { return ln(); }
    /// The long name, or the dotted identifier for an object the system does not know.
    TCString getObjectView() const;
    bool getCritical() const;
    /// The decoded value (free it as its type asks) or null.
    void* d2i() const;
    /// The library has an extension method for this object.
    bool haseMethod() const;
    /// The extension holds a non-empty value.
    bool isValid() const;

    /// Text of the value: for objects the library cannot print a registered view, else the view of
    /// the registered extension formats; else the system's extension printer. With postProcess the
    /// value is in its display form: the printer's text goes through postProcessTextValue and the
    /// other views are escaped, so the text is markup.
    TCString getValue(bool postProcess) const;
    /// Turns a printed value into its display form for this extension's object: the printed texts
    /// escaped, then the form's markup added.
    void postProcessTextValue(TCString& text) const;
    bool getExtValue(TCString&) const { return false; }
    /// One table row of the object's name (escaped) and the value's display form, a red mark for
    /// a critical extension; empty when the value text is empty.
    TCString getHtml() const;

    /// The value bytes: the content of an OCTET STRING the value holds whole, else the value.
    const unsigned char* valueBytes(int& len) const;

private:
    X509_EXTENSION* ext_;
};

/// Extensions of a certificate, request or CRL, in order; owns them. Built through addExt it holds
/// at most one extension per object.
class PKICORE_API TX509v3ExtList : public TCCollection<x509v3ext>
{
public:
    TX509v3ExtList();
    explicit TX509v3ExtList(const STACK_OF(X509_EXTENSION) * stack);
    TX509v3ExtList(const TX509v3ExtList&) = delete;
    TX509v3ExtList& operator=(const TX509v3ExtList&) = delete;
    ~TX509v3ExtList() override;

    /// Drops all, then holds duplicates of the stack's extensions in order (none for null).
    void setStack(const STACK_OF(X509_EXTENSION) * stack);
    /// Drops all, then holds copies of other's extensions.
    void setFrom(const TX509v3ExtList& other);
    void clear() { freeAll(); }

    /// The first extension of nid, or null.
    x509v3ext* byNid(int nid) const;
    /// Decoded value of byNid(nid), or null.
    void* d2iExt(int nid) const;
    /// Deletes the first extension of nid; true when one was deleted.
    bool delByNid(int nid);
    /// Replaces the extension of nid by one encoded from value; the new extension, or null (the
    /// old one gone all the same) when it cannot be made.
    x509v3ext* addExt(int nid, void* value, bool critical);
    /// The same from a configuration-string value.
    x509v3ext* addExt(int nid, const TCString& value, X509V3_CTX* ctx);
    /// For each template of templates: deletes the extension of the template's NID and appends the
    /// extension the template makes, when it makes one (so an emptied template removes its
    /// extension). Returns the number of templates; 0 for null.
    int mergeExt(TCXExtList* templates);

    /// Null for an empty list, else a new stack of duplicates (free with
    /// sk_X509_EXTENSION_pop_free(.., X509_EXTENSION_free)).
    STACK_OF(X509_EXTENSION) * makeExtStack() const;
    /// Appends duplicates of all extensions to *stack (made when null); how many; 0 for null.
    int pushIntoStack(STACK_OF(X509_EXTENSION) * *stack) const;
    /// The extension's value read as an OCTET STRING (key identifiers); empty when absent.
    TCASN1OctetString getID(int nid) const;

    /// Sets and clears key-usage bits (bit 0 digitalSignature, 16 bits); the extension, made when
    /// absent, is put back critical. Returns 0.
    int chageKU(unsigned set, unsigned clear);
    /// Adds a purpose to an existing extended key usage (put back not critical).
    void addEKUFlag(int nid);
    void addEKUTempFlag();
    bool haseEKUTempFlag() const;
    /// Removes the temporary-start purposes from the extended key usage.
    void delEKUTempFlag();
    /// The key-agreement parameters (free with X509_ALGOR_free) or null; replace them.
    X509_ALGOR* getKAExtPars() const;
    bool setKAExtPars(X509_ALGOR* pars);

    /// View callback of enumExts: the identifier searched, the extension's short and long names,
    /// its value bytes and the user value. Non-zero ends the visit of that identifier; negative
    /// ends the enumeration.
    using EnumCallback = int (*)(const char* oid, const char* sn, const char* ln, const unsigned char* data,
                                 int len, void* user);
    /// Visits, for each dotted identifier of oids (separated by ';' or line ends), the extensions
    /// with that identifier. A negative callback result is returned; otherwise the number of
    /// identifiers whose last callback result was positive.
    int enumExts(const char* oids, EnumCallback callback, void* user) const;

    /// Appends the HTML view of every extension whose view is not empty, in order.
    void getHtml(TCString& html) const;

private:
    int indexOfNid(int nid) const;
    void replace(int nid, X509_EXTENSION* ext);
};

/// Appends the purpose of nid when the stack lacks it; true when appended.
PKICORE_API bool addExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid);
/// Removes and frees the first purpose of nid; true when removed.
PKICORE_API bool delExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid);

/// A text view of an extension the library cannot print: short name, value bytes and length, the
/// registered user value, and a buffer of size bytes to fill with a NUL-ended text. 0 when a view
/// was made.
using ExtViewCallback = int (*)(const char* sn, const unsigned char* data, int len, int user, char* out,
                                int size);
/// Registers (or replaces) the view of nid; a null callback removes it.
PKICORE_API void addExtViewCbk(int nid, ExtViewCallback callback, int user);
/// Raises the view buffer size to size when larger; returns the previous size.
PKICORE_API int allocPString(int size);

/// The distinguished name of an LDAP address: what follows the last '/' before the first '?';
/// empty without '?'.
PKICORE_API TCString stripLDP_dn(const TCString& uri);
/// Appends the addresses of the CRL distribution points (nid 0: freshest CRL with flag 0x400, else
/// the full list) last point first: LDAP with flag 1 (reduced to the name with 0x100), HTTP with
/// 2, FTP with 4, any with 8. Returns the list's count; 0 when the extension is absent.
PKICORE_API int getCDPList(const STACK_OF(X509_EXTENSION) * exts, TCStringList& list,
                           const TCFlags<unsigned>& flags, int nid);
/// For each ';'-separated piece of list appends format with the counter (then incremented) and the
/// piece; format takes one int then one string.
PKICORE_API void addExtensionsPoint(TCString& out, int& counter, const char* format, const char* list);
