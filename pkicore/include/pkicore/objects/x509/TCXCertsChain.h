// One certificate chain: built from an end-entity certificate upwards with issuers found in the
// chain or supplied by the caller's issuer-lookup callback, and verified link by link.
#pragma once

#include <baselib/TCStringList.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>
#include <pkicore/objects/x509/TKvo509List.h>

/// Issuer lookup: fills issuer with a copy of the issuer of subject and returns a code below
/// 0xC0000000; KVO_E_NO_CERTIFICATE when it finds nothing; any code at or above 0xC0000000 is a
/// failure. authorityKeyID: subject's authority key identifier, null when it has none.
using TCIssuerLookupCbk = KvoStatus (*)(TKvo509& issuer, void* user, ASN1_OCTET_STRING* authorityKeyID,
                                        TKvo509* subject);

/// A list holding one chain: the first certificate (the end entity it was built from) at index 0,
/// each issuer after its subject. First and root are borrowed pointers into the list. Every walk
/// ends: a certificate that is its own issuer without being a root CA, or a cycle of
/// certificates issuing each other, ends it with KVO_E_CHAIN_BROKEN. Not safe for concurrent use.
class PKICORE_API TCXCertsChain : public TKvo509List
{
public:
    TCXCertsChain() = default;
    /// in c: a copy of it is added.
    explicit TCXCertsChain(TKvo509* c);

    /// TKvo509List::addCert; the added (or found) certificate becomes the root when c is a root
    /// CA, and the first when the list now holds exactly one.
    int addCert(TKvo509* c, bool copy) override;
    void clean() override;
    /// Forgets first or root when it is the certificate released.
    void freeItem(void* item) override;
    using TKvo509List::addCert;

    TKvo509* getFirst() const { return first_; }
    TKvo509* getRoot() const { return root_; }
    /// Without a first certificate, the one find(keyID) gives becomes it. Returns the first.
    TKvo509* setFirst(const ASN1_OCTET_STRING* keyID);

    /// clean(), then addChain(c, cb, user).
    KvoStatus load(TKvo509* c, TCIssuerLookupCbk cb, void* user);
    /// Adds a copy of c, then walks up to a root CA, appending copies of issuers the callback
    /// supplies. 0; KVO_E_CHAIN_BROKEN for a missing issuer without callback, a callback that
    /// answered KVO_E_NO_CERTIFICATE, or a walk that does not end at a root CA; else the
    /// callback's failure.
    KvoStatus addChain(TKvo509* c, TCIssuerLookupCbk cb, void* user);
    /// The same walk from the first certificate (KVO_E_CHAIN_BROKEN without one); a callback
    /// failure is returned as it is.
    KvoStatus update(TCIssuerLookupCbk cb, void* user);
    /// Checks every link from the first certificate to the root's own signature (update first
    /// with a callback). out failed (may be null): -1, then the index of the certificate being
    /// checked: the root's on success. 0 for an empty chain; KVO_E_CHAIN_BROKEN for a missing
    /// signer or a walk that does not end; else the first failing check's status.
    KvoStatus verify(int* failed, TCIssuerLookupCbk cb, void* user);
    /// Checks c up to a root CA with issuers from the chain or the callback; the chain does not
    /// change. 0, KVO_E_CHAIN_BROKEN, a callback failure as it is, or a failing check's status.
    KvoStatus verifyCert(TKvo509* c, TCIssuerLookupCbk cb, void* user);
    /// True for an empty chain or when a certificate's signer is missing from the chain (one
    /// journal line with KVO_E_CHAIN_BROKEN). out index (may be null): -1, or the index of the
    /// certificate whose signer is missing.
    bool isBroken(int* index);
    /// True when byKeyIDStr finds any text of keyIDs.
    bool containsAnyCert(TCStringList* keyIDs);

private:
    KvoStatus walkUp(TKvo509* current, TCIssuerLookupCbk cb, void* user, bool notFoundIsBroken);

    TKvo509* first_ = nullptr;
    TKvo509* root_ = nullptr;
};
