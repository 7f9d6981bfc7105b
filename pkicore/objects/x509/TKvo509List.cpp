// Certificate lists: ownership, look-ups, the issuer of a certificate and the borrowed stack.
#include <pkicore/objects/x509/TKvo509List.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/envelopes/TKvoPkcs7.h>
#include <pkicore/objects/x509/TCXCertsChain.h>

#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <vector>

#include "chain_impl.h"

// Keeps an owned collection of certificates without duplicates and converts it to and from OpenSSL
// stacks and PKCS#7 containers. Imports end in addCert, where containsCert decides on refusal;
// addTaken serves callers that hand an object over and deletes it when the list did not keep it.
// Issuer search uses the same look-ups by key identifier and subject name. The stack_ member
// mirrors the items with borrowed X509 pointers, so additions and releases must keep it in step.
int kvo_chain::addTaken(TKvo509List& list, TKvo509* c)
{
    const int index = list.addCert(c, false);
    if (index < 0 || list.at(index) != c) {
        delete c;
    }
    return index;
}

TKvo509List::TKvo509List() : TCCollection<TKvo509>(16, 32) {}

TKvo509List::~TKvo509List()
{
    // Released here, so each certificate also leaves the stack before the stack goes.
    shutDown();
    // Frees the stack structure alone; the X509 objects belonged to the items.
    sk_X509_free(stack_);
}

void TKvo509List::freeItem(void* item)
{
    // Has to come before the release: the pointer to drop is read from the item, which must still
    // be alive.
    sk_remove(static_cast<TKvo509*>(item));
    TCCollection<TKvo509>::freeItem(item);
}

void* TKvo509List::newItem()
{
    return new TKvo509();
}

// For a duplicate the result is the index of the certificate already held, so with copy false the
// index alone does not tell whether c was taken; addTaken compares at(index) with c for that
// reason.
int TKvo509List::addCert(TKvo509* c, bool copy)
{
    if (c == nullptr) {
        return -1;
    }
    if (TKvo509* found = containsCert(c)) {
        // Refused: the caller keeps c, whether or not it offered it to be taken.
        return indexOf(found);
    }
    // Owns the copy until insert returns, so an exception there frees it.
    std::unique_ptr<TKvo509> copied(copy ? new TKvo509(*c) : nullptr);
    TKvo509* added = copy ? copied.get() : c;
    const int index = insert(added);
    copied.release();
    if (stack_ != nullptr && added->getCert() != nullptr) {
        sk_X509_push(stack_, added->getCert());
    }
    return index;
}

void TKvo509List::clean()
{
    shutDown();
    if (stack_ != nullptr) {
        // Emptied but not freed, so a pointer obtained earlier from getStack still refers to a
        // valid stack.
        sk_X509_zero(stack_);
    }
}

int TKvo509List::addCert(X509* x, bool copy)
{
    if (x == nullptr) {
        return -1;
    }
    X509* taken = copy ? X509_dup(x) : x;
    if (taken == nullptr) {
        return -1;
    }
    return kvo_chain::addTaken(*this, new TKvo509(taken));
}

// The subject key identifier decides alone when c has one, with no fall-back to the name if
// nothing matches; the subject name counts only without it.
TKvo509* TKvo509List::containsCert(TKvo509* c)
{
    if (c == nullptr) {
        return nullptr;
    }
    if (const ASN1_OCTET_STRING* ski = c->getSubjectKeyID()) {
        return byKeyID(ski);
    }
    return c->getCert() != nullptr ? bySubject(X509_get_subject_name(c->getCert())) : nullptr;
}

TKvo509* TKvo509List::byKeyID(const ASN1_OCTET_STRING* keyID)
{
    if (keyID == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < getCount(); ++i) {
        const ASN1_OCTET_STRING* id = at(i)->getSubjectKeyID();
        if (id != nullptr && ASN1_OCTET_STRING_cmp(id, keyID) == 0) {
            return at(i);
        }
    }
    return nullptr;
}

TKvo509* TKvo509List::byKeyIDStr(const TCString& text)
{
    for (int i = 0; i < getCount(); ++i) {
        if (at(i)->getKeyIDStr() == text) {
            return at(i);
        }
    }
    return nullptr;
}

TKvo509* TKvo509List::bySubject(const X509_NAME* name)
{
    return byIssuer(name, 0);
}

// Compares name with the subjects of the listed certificates, so passing a certificate's issuer
// name finds its issuer. A search can resume: after a hit at 2, from = 3 looks at the rest.
// Negative values start at 0.
TKvo509* TKvo509List::byIssuer(const X509_NAME* name, int from)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = from < 0 ? 0 : from; i < getCount(); ++i) {
        X509* x = at(i)->getCert();
        if (x != nullptr && X509_NAME_cmp(X509_get_subject_name(x), name) == 0) {
            return at(i);
        }
    }
    return nullptr;
}

TKvo509* TKvo509List::findSigner(TKvo509* c)
{
    if (c == nullptr || c->getCert() == nullptr) {
        return nullptr;
    }
    if (c->isSelfIssued()) {
        return c;
    }
    if (TKvo509* byId = byKeyID(c->getIssuerSubjectKeyID())) {
        return byId;
    }
    return byIssuer(X509_get_issuer_name(c->getCert()), 0);
}

int TKvo509List::fillChain(TCXCertsChain& chain)
{
    std::vector<const TKvo509*> met;
    TKvo509* current = chain.getFirst();
    while (current != nullptr) {
        met.push_back(current);
        TKvo509* signer = findSigner(current);
        // Issuers that issue each other would be added for ever.
        if (signer == nullptr || signer->isSelfIssued() || kvo_chain::metBefore(met, signer)) {
            break;
        }
        chain.addCert(signer, true);
        current = signer;
    }
    return chain.getCount();
}

// Duplicates in sk are refused, so the result can be smaller than its count; a null sk just
// empties the list.
int TKvo509List::fromStack(stack_st_X509* sk)
{
    clean();
    for (int i = 0; sk != nullptr && i < sk_X509_num(sk); ++i) {
        addCert(sk_X509_value(sk, i), true);
    }
    return getCount();
}

int TKvo509List::toStack(stack_st_X509* sk) const
{
    if (sk == nullptr) {
        return 0;
    }
    for (int i = 0; i < getCount(); ++i) {
        X509* copy = at(i)->get(true);
        if (copy != nullptr && sk_X509_push(sk, copy) == 0) {
            X509_free(copy);
        }
    }
    // Includes whatever sk held before the call.
    return sk_X509_num(sk);
}

// The list keeps ownership of the returned stack and frees it in the destructor, so callers must
// not.
stack_st_X509* TKvo509List::getStack()
{
    stack_st_X509* sk = certsStack();
    if (sk == nullptr) {
        return nullptr;
    }
    // Compared item by item, not only by count: a certificate taken out with remove() and another
    // added would leave a stale pointer behind an equal count.
    bool same = sk_X509_num(sk) == getCount();
    for (int i = 0; same && i < getCount(); ++i) {
        same = sk_X509_value(sk, i) == at(i)->getCert();
    }
    if (!same) {
        sk_X509_zero(sk);
        for (int i = 0; i < getCount(); ++i) {
            if (X509* x = at(i)->get(false)) {
                sk_X509_push(sk, x);
            }
        }
    }
    return sk;
}

stack_st_X509* TKvo509List::certsStack()
{
    if (stack_ == nullptr) {
        stack_ = sk_X509_new_null();
    }
    return stack_;
}

void TKvo509List::sk_remove(TKvo509* c)
{
    if (stack_ != nullptr && c != nullptr && c->getCert() != nullptr) {
        sk_X509_delete_ptr(stack_, c->getCert());
    }
}

bool TKvo509List::toPKCS7(TKvoPkcs7& p7)
{
    if (getCount() == 0) {
        return false;
    }
    for (int i = 0; i < getCount(); ++i) {
        p7.addCert(at(i), true);
    }
    return true;
}

bool TKvo509List::fromPKCS7(TKvoPkcs7& p7)
{
    clean();
    const int n = p7.numCert();
    for (int i = 0; i < n; ++i) {
        if (TKvo509* c = p7.getCert(i)) {
            kvo_chain::addTaken(*this, c);
        }
    }
    return getCount() != 0;
}

bool TKvo509List::writeP7(const TCString& path, bool pem)
{
    TKvoPkcs7 p7;
    return toPKCS7(p7) && p7.write(path, pem);
}

bool TKvo509List::readP7(const TCString& path)
{
    TKvoPkcs7 p7;
    if (!p7.read(path)) {
        return false;
    }
    // The result is ignored: a container that reads but has no certificates gives true and an
    // empty list, whereas fromBin reports an error.
    fromPKCS7(p7);
    return true;
}

unsigned char* TKvo509List::toBin(unsigned int& size)
{
    size = 0;
    TKvoPkcs7 p7;
    if (!toPKCS7(p7)) {
        return nullptr;
    }
    return static_cast<unsigned char*>(p7.i2d(size, nullptr));
}

int TKvo509List::fromBin(unsigned char* der, unsigned int len)
{
    if (der == nullptr || len == 0 || len > static_cast<unsigned int>(INT_MAX)) {
        return static_cast<int>(KVO_E_DECODE_ASN1);
    }
    TKvoPkcs7 p7;
    unsigned char* end = p7.d2i(der, static_cast<int>(len));
    // Checked before fromPKCS7 clears the list, so failed input leaves the present certificates in
    // place.
    if (end == nullptr || end == der || p7.numCert() <= 0) {
        return static_cast<int>(KVO_E_DECODE_ASN1);
    }
    fromPKCS7(p7);
    return 0;
}
