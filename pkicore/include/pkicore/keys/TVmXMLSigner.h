// Signed XML: a document wrapped in a "CSignature" structure with the signer's description and a
// DSTU 4145 signature in base64, signed and checked through an embedded key-container context.
#pragma once

#include <algbridge/algbridge_types.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509Name.h>

class TCSBaseKey;
class TCXMLNode;
class TKvo509;

/// Finds the certificate whose key identifier is keyId: fills out and returns 0, or a failure
/// status. user is the value given with the callback.
using TVmGetCertFunc = int (*)(TKvo509* out, void* user, const TCASN1OctetString& keyId);

/// Owns one signature structure:
///   CSignature
///     SignedInfo
///       SignatureMethod Algorithm="DSTU 4145-2002"
///       KeyInfo / X509Data / X509SKI (base64 key identifier), X509SubjectName (one-line name)
///     SignatureValue (base64 signature)
///     SignedObject (the signed document's root element)
/// The signature covers "SignedInfo" and "SignedObject": each element's name, its attributes'
/// names and values and its text, one after the other without separators (kept: signed files
/// depend on it), so a signature does not see bytes moved between a name and its value. Element
/// and attribute names and attribute values must be characters of code page 1251: a document
/// holding others is refused (0xC0800049) when read, signed or verified. Used by one thread at a
/// time.
class PKICORE_API TVmXMLSigner
{
public:
    TVmXMLSigner();
    TVmXMLSigner(TVmGetCertFunc getCert, void* user);
    TVmXMLSigner(const TVmXMLSigner&) = delete;
    TVmXMLSigner& operator=(const TVmXMLSigner&) = delete;
    ~TVmXMLSigner();

    /// Destroys the tree.
    void free();
    /// free() and every tree pointer cleared; the callback and the context stay.
    void clear();
    TKvo509Csp& csp() { return csp_; }
    void setGetCertFunc(TVmGetCertFunc getCert, void* user);

    /// Opens the container in the context; on success builds an empty structure and describes
    /// the context's own certificate in it. The load status.
    KvoStatus openCsp(const char* name, const char* password);
    /// An empty structure in place of the held one; 0.
    KvoStatus initSignStructure();
    /// Appends the base64 subject key identifier and the UTF-8 one-line subject name of the
    /// context's own certificate to "X509SKI" and "X509SubjectName"; false (nothing changed)
    /// without such a certificate or without a structure.
    bool setupCspCert();
    /// Makes document (taken over, and out of any tree it was in) the only child of "SignedObject"
    /// (made when missing). The flag has no effect: the document is always taken over. A document
    /// that is the structure's root or its "SignedObject" is copied instead (the caller keeps
    /// nothing to free).
    void setObject(TCXMLNode* document, bool copy);
    /// "SignedObject", or a duplicate the caller owns; null without one.
    TCXMLNode* getObject(bool copy);
    /// The structure's root, or a duplicate the caller owns; null without one.
    TCXMLNode* getSignRoot(bool copy);
    /// Adopts the structure at or below node (a duplicate with copy; else node's "CSignature"
    /// element is taken over, the caller then owns nothing of it). node may lie in the signer's
    /// own tree (its root, or the inner signature of a counter-signed document): it is taken before
    /// the old tree goes. 0; 0xC0800049 for a missing element (without "CSignature" the old
    /// structure stays); 0xC0800017 for another signature method.
    KvoStatus setSignRoot(TCXMLNode* node, bool copy);

    /// Signs with the context's signing key; the base64 signature replaces any earlier value.
    /// 0, 0xC0800049 for a name the code page cannot hold, or the context's failure status.
    KvoStatus sign();
    /// Checks the signature; below 0xC0000000 when it is valid. 0xC0800049 for a signature that is
    /// not base64, a missing signer identifier, no structure or a name the code page cannot hold;
    /// the certificate lookup's and the
    /// context's statuses. The signer's certificate is not validated here: the callback decides
    /// which certificate it trusts for an identifier.
    KvoStatus verify();
    /// The hash of "SignedInfo" and "SignedObject" under key (null: the context's signing key).
    /// 0xC080001B for a key that is not a DSTU 4145 key: the structure names DSTU 4145 as its
    /// method, so sign() and verify() refuse such a key with that status.
    KvoStatus prepareSign(__Kvo_CDSTUBigNum& hash, EVP_PKEY* key);
    /// Feeds the element (and its subtree when recursive) to the context's digest: name, each
    /// attribute's name and value in name order, text, children, without separators.
    KvoStatus updateNodeHesh(TCXMLNode* node, bool recursive);
    /// The hash of one subtree under the context's signing key, as a record or as base64.
    KvoStatus calcNodeHesh(TCXMLNode* node, __Kvo_CDSTUBigNum& hash);
    KvoStatus calcNodeHesh(TCXMLNode* node, TCString& text);

    /// The signer's key identifier from "X509SKI"; false when missing, empty or not base64.
    bool getSignerID(TCSBaseKey& out);
    TCASN1OctetString getSignerID();
    /// Upper-case hexadecimal of the identifier; empty when none.
    TCString getSignerIDStr();
    /// The signer's name from "X509SubjectName"; empty when missing.
    TKvo509Name signer();
    /// The context's own certificate when its key identifier is keyId, else the callback's
    /// answer; 0xC080002A without a callback.
    KvoStatus findCertifcate(TKvo509& out, const TCASN1OctetString& keyId);

    /// Writes the structure indented: 0; 0xC0800007 without one; 0xC0800033 when not every line
    /// was written (the old file then stays).
    KvoStatus saveToFile(const char* path);
    /// Reads a received signed file (directives and macros off) and adopts its structure: 0, the
    /// parser's failure, 0xC0800049 for a file without a root element, setSignRoot's statuses.
    KvoStatus loadFromFile(const char* path);
    /// Signs the XML file source into target (null: source with "sxml" appended). The container
    /// must be open in the context. 0, the parser's failure, 0xC0800007 for a file without a root
    /// element, 0xC080002A without an own certificate, sign's and saveToFile's statuses.
    KvoStatus signXMLFile(const char* source, const char* target);
    /// loadFromFile, then verify.
    KvoStatus verifyXMLFile(const char* path);

private:
    TCXMLNode* root_ = nullptr;
    TCXMLNode* signedInfo_ = nullptr;
    TCXMLNode* signatureValue_ = nullptr;
    TCXMLNode* keyInfo_ = nullptr;
    TCXMLNode* x509SKI_ = nullptr;
    TCXMLNode* x509SubjectName_ = nullptr;
    TCXMLNode* signedObject_ = nullptr;
    TKvo509Csp csp_;
    TVmGetCertFunc getCert_ = nullptr;
    void* user_ = nullptr;
};

/// Replaces every attribute value in the subtree by its decoded form ("&quot;" as a double quote).
PKICORE_API void convertAttrCP(TCXMLNode* node);
