// Certificate chains: building from the end entity upwards, the issuer-lookup callback, link by
// link verification and the broken-chain test.
#include <pkicore/objects/x509/TCXCertsChain.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>

#include <memory>
#include <vector>

#include "chain_impl.h"

namespace {

// Keeps certificates in a list and follows issuer links through it with findSigner. Loading puts a
// copy of the starting certificate in the list, then walkUp climbs towards a root CA and asks the
// callback for an issuer when the list has none. verify repeats that climb and checks each
// signature against the signer found, while verifyCert climbs on private copies. first_ and root_
// point at list items without owning them, so adding, freeing and cleaning must keep them in step
// with the list.
ASN1_OCTET_STRING* authorityKeyID(const TKvo509* c)
{
    // The callback's argument is not const by its signature; callbacks only read it.
    return const_cast<ASN1_OCTET_STRING*>(c->getIssuerSubjectKeyID());
}

} // namespace

TCXCertsChain::TCXCertsChain(TKvo509* c)
{
    addCert(c, true);
}

// Wraps the base list's add to maintain the two shortcuts. root_ follows the latest root CA added,
// and first_ is set while the list holds exactly one item. Both are taken from at(index), not from
// c, because with copy set the stored object is a different one.
int TCXCertsChain::addCert(TKvo509* c, bool copy)
{
    const bool rootCA = c != nullptr && c->isRootCA();
    const int index = TKvo509List::addCert(c, copy);
    if (index >= 0) {
        if (rootCA) {
            root_ = at(index);
        }
        if (getCount() == 1) {
            first_ = at(index);
        }
    }
    return index;
}

// The shortcuts are cleared before the base class frees the item, otherwise they would dangle.
// After first_ is lost this way, update and verify report a broken chain until setFirst or a new
// load chooses another start.
void TCXCertsChain::freeItem(void* item)
{
    if (item == first_) {
        first_ = nullptr;
    }
    if (item == root_) {
        root_ = nullptr;
    }
    TKvo509List::freeItem(item);
}

void TCXCertsChain::clean()
{
    TKvo509List::clean();
    first_ = nullptr;
    root_ = nullptr;
}

// Picks the start only when there is none: with first_ already set, keyID is ignored and the
// current start is returned. The result is null when no item matches.
TKvo509* TCXCertsChain::setFirst(const ASN1_OCTET_STRING* keyID)
{
    if (first_ == nullptr) {
        first_ = byKeyID(keyID);
    }
    return first_;
}

KvoStatus TCXCertsChain::load(TKvo509* c, TCIssuerLookupCbk cb, void* user)
{
    // Cleaning runs before c is copied, so c must not be an item that this cleaning would free.
    clean();
    return addChain(c, cb, user);
}

KvoStatus TCXCertsChain::addChain(TKvo509* c, TCIssuerLookupCbk cb, void* user)
{
    if (c == nullptr || c->getCert() == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const int index = addCert(c, true);
    if (index < 0) {
        return KVO_E_CHAIN_BROKEN;
    }
    // There is no rollback: if the walk fails, the starting certificate and the issuers appended
    // so far stay in the list. The final true turns KVO_E_NO_CERTIFICATE from the callback into
    // KVO_E_CHAIN_BROKEN.
    return walkUp(at(index), cb, user, true);
}

KvoStatus TCXCertsChain::update(TCIssuerLookupCbk cb, void* user)
{
    if (first_ == nullptr) {
        return KVO_E_CHAIN_BROKEN;
    }
    // Issuers already in the list are passed first, so the callback is asked only from the first
    // gap on. With false, the callback's own KVO_E_NO_CERTIFICATE reaches the caller unchanged.
    return walkUp(first_, cb, user, false);
}

// Up from current to a root CA: issuers from the chain, else copies of what the callback supplies
// appended to it. Meeting a certificate again ends the walk as broken.
KvoStatus TCXCertsChain::walkUp(TKvo509* current, TCIssuerLookupCbk cb, void* user, bool notFoundIsBroken)
{
    std::vector<const TKvo509*> met;
    for (;;) {
        if (current->isRootCA()) {
            return 0;
        }
        // Recorded before the signer is sought, so a certificate that is not a root CA but turns
        // out to be its own signer is caught as a loop too.
        met.push_back(current);
        if (TKvo509* signer = findSigner(current)) {
            if (kvo_chain::metBefore(met, signer)) {
                return KVO_E_CHAIN_BROKEN;
            }
            current = signer;
            continue;
        }
        if (cb == nullptr) {
            return KVO_E_CHAIN_BROKEN;
        }
        TKvo509 found;
        const KvoStatus r = cb(found, user, authorityKeyID(current), current);
        if (bxl::isFailure(r)) {
            return notFoundIsBroken && r == KVO_E_NO_CERTIFICATE ? KVO_E_CHAIN_BROKEN : r;
        }
        // A default-constructed TKvo509 already holds a blank X509, so a callback that fills in
        // nothing passes the null test. empty() catches that case because the blank has no public
        // key.
        if (found.getCert() == nullptr || found.empty()) {
            // Success without a certificate: there is still no issuer.
            return KVO_E_CHAIN_BROKEN;
        }
        const int index = addCert(&found, true);
        if (index < 0 || kvo_chain::metBefore(met, at(index))) {
            return KVO_E_CHAIN_BROKEN;
        }
        // Continue from the stored item, since found is destroyed at the end of this iteration.
        current = at(index);
    }
}

// failedIndex names the certificate being checked when the walk stopped, so the status has to be
// read first: after success it holds the root's index. With leaf 0, CA 1 and root 2, a bad
// signature on the CA gives 1. It stays -1 for an empty list, a failed update or a missing start.
KvoStatus TCXCertsChain::verify(int* failedIndex, TCIssuerLookupCbk cb, void* user)
{
    int local = -1;
    int& where = failedIndex != nullptr ? *failedIndex : local;
    where = -1;
    if (getCount() == 0) {
        return 0;
    }
    if (cb != nullptr) {
        const KvoStatus r = update(cb, user);
        if (bxl::isFailure(r)) {
            return r;
        }
    }
    TKvo509* current = first_;
    if (current == nullptr) {
        return KVO_E_CHAIN_BROKEN;
    }
    std::vector<const TKvo509*> met;
    for (;;) {
        where = indexOf(current);
        // The root ends the climb by being verified against itself.
        if (current->isRootCA()) {
            return static_cast<KvoStatus>(current->x509verify(current));
        }
        met.push_back(current);
        TKvo509* signer = findSigner(current);
        if (signer == nullptr || kvo_chain::metBefore(met, signer)) {
            return KVO_E_CHAIN_BROKEN;
        }
        const auto r = static_cast<KvoStatus>(current->x509verify(signer));
        if (bxl::isFailure(r)) {
            return r;
        }
        current = signer;
    }
}

KvoStatus TCXCertsChain::verifyCert(TKvo509* c, TCIssuerLookupCbk cb, void* user)
{
    if (c == nullptr || c->getCert() == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The walk holds its own copies; the chain is not changed.
    std::vector<std::unique_ptr<TKvo509>> walked;
    // walked owns the copies for the whole call, because met and current hold plain pointers to
    // them. Growing the vector moves only the unique_ptr objects, so those pointers stay valid.
    walked.push_back(std::make_unique<TKvo509>(*c));
    TKvo509* current = walked.back().get();
    std::vector<const TKvo509*> met;
    for (;;) {
        if (current->isRootCA()) {
            return static_cast<KvoStatus>(current->x509verify(current));
        }
        met.push_back(current);
        std::unique_ptr<TKvo509> issuer;
        if (TKvo509* signer = findSigner(current)) {
            issuer = std::make_unique<TKvo509>(*signer);
        } else if (cb == nullptr) {
            return KVO_E_CHAIN_BROKEN;
        } else {
            issuer = std::make_unique<TKvo509>();
            const KvoStatus r = cb(*issuer, user, authorityKeyID(current), current);
            if (bxl::isFailure(r)) {
                return r;
            }
            if (issuer->getCert() == nullptr || issuer->empty()) {
                return KVO_E_CHAIN_BROKEN;
            }
        }
        if (kvo_chain::metBefore(met, issuer.get())) {
            return KVO_E_CHAIN_BROKEN;
        }
        const auto r = static_cast<KvoStatus>(current->x509verify(issuer.get()));
        if (bxl::isFailure(r)) {
            return r;
        }
        // The raw pointer is taken before the move, which leaves issuer null.
        current = issuer.get();
        walked.push_back(std::move(issuer));
    }
}

// Starts at item 0, not at first_, and only looks for signers without checking signatures. index
// receives the certificate whose issuer is missing. An empty list counts as broken, with index -1.
bool TCXCertsChain::isBroken(int* index)
{
    int local = -1;
    int& where = index != nullptr ? *index : local;
    where = -1;
    if (getCount() == 0) {
        return true;
    }
    TKvo509* current = at(0);
    // The item count bounds the climb, so a loop among issuers cannot run on: three certificates
    // mean two signer lookups.
    for (int i = 1; i < getCount(); ++i) {
        TKvo509* signer = findSigner(current);
        if (signer == nullptr) {
            BX_HLogFmtText(static_cast<int>(KVO_E_CHAIN_BROKEN),
                           "В цепочке отсутствует ключ удостоверителя сертфиката \"%s\"",
                           current->commonName().c_str());
            where = indexOf(current);
            return true;
        }
        current = signer;
    }
    return false;
}

bool TCXCertsChain::containsAnyCert(TCStringList* keyIDs)
{
    if (keyIDs == nullptr) {
        return false;
    }
    for (int i = 0; i < keyIDs->count(); ++i) {
        if (byKeyIDStr(*keyIDs->at(i)) != nullptr) {
            return true;
        }
    }
    return false;
}
