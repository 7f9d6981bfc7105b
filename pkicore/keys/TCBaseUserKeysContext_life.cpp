// The key container's key life cycle: the key roles, new keys, putting them into force, previous
// key-agreement keys and deletions.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <memory>
#include <utility>

#include <openssl/asn1.h>

#include <baselib/TCStringList.h>
#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "container_life_impl.h"

namespace {

// Previous key-agreement keys kept to decipher old messages.
constexpr int kPrevEncodeKeysKept = 2;

// Kinds of keys in the generation and activation flag words.
constexpr unsigned kSignKind = 0x20000;
constexpr unsigned kEncodeKind = 0x10000;

// Bits of getPrivatesKeysIDList's selection.
constexpr unsigned kIdsNew = 1;
constexpr unsigned kIdsActive = 2;
constexpr unsigned kIdsPrevious = 4;

bool isEncodeKey(const TCPrivateKey* key)
{
    return key != nullptr && (key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0;
}

bool hasEncodePars(const TCPrivateKey* key)
{
    return key != nullptr && key->getDomainPars() != nullptr && key->getDomainPars()->isEncodeAlg();
}

// Moves key out of from (not freed) to the front of to, where findSignEncodeKeys meets it first:
// a reopened container gives it the same role again.
void moveToFront(TCSBaseKeysList& from, TCSBaseKeysList& to, TCPrivateKey* key)
{
    const int i = from.indexOf(key);
    if (i >= 0) {
        from.atRemove(i);
    }
    to.atInsert(0, key);
}

} // namespace

int TCBaseUserKeysContext::findSignEncodeKeys(TCPrivateKey*& sign, TCPrivateKey*& ka, TCSBaseKeysList& list)
{
    sign = nullptr;
    ka = nullptr;
    for (int i = 0; i < list.getCount(); ++i) {
        TCPrivateKey* key = list.asPrivateKey(i);
        if (key == nullptr) {
            break;
        }
        if (isEncodeKey(key)) {
            if (ka == nullptr) {
                ka = key;
            }
        } else if (sign == nullptr) {
            sign = key;
        }
    }
    return list.getCount();
}

KvoStatus TCBaseUserKeysContext::loaded()
{
    findSignEncodeKeys(actSignKey_, actEncodeKey_, keys_);
    findSignEncodeKeys(newSignKey_, newEncodeKey_, newKeys_);
    setupSelfBuffs();
    if (header_.uid() == 0) {
        TCPrivateKey* key = actSignKey_ != nullptr ? actSignKey_ : newSignKey_;
        if (key != nullptr) {
            header_.setUid(key->getID()->getIn64());
        }
    }
    return 0;
}

bool TCBaseUserKeysContext::alreadyGenerated(unsigned bits, bool onlyNew) const
{
    const bool sign = (bits & kSignKind) != 0;
    const bool ka = (bits & kEncodeKind) != 0;
    if ((sign && newSignKey_ != nullptr) || (ka && newEncodeKey_ != nullptr)) {
        return true;
    }
    return !onlyNew && ((sign && actSignKey_ != nullptr) || (ka && actEncodeKey_ != nullptr));
}

TCPrivateKey* TCBaseUserKeysContext::findKeyByRoles(const TCIdentifier& id, TCPrivateKey* first,
                                                    TCPrivateKey* second)
{
    if (id.getSize() <= 0 || kvo::keys::sameId(first, id)) {
        return first;
    }
    if (kvo::keys::sameId(second, id)) {
        return second;
    }
    for (TCSBaseKeysList* list : {&prevKeys_, &keys_, &newKeys_}) {
        const int i = list->indexById(id);
        if (i >= 0) {
            return list->asPrivateKey(i);
        }
    }
    return nullptr;
}

TCPrivateKey* TCBaseUserKeysContext::findPrivateKey(const ASN1_OCTET_STRING* id)
{
    return findKeyByRoles(TCIdentifier(id), actSignKey_, actEncodeKey_);
}

TCPrivateKey* TCBaseUserKeysContext::findPrivateEncodeKey(const TCIdentifier* id)
{
    return findKeyByRoles(id != nullptr ? *id : TCIdentifier(), actEncodeKey_, actSignKey_);
}

int TCBaseUserKeysContext::getPrivatesKeysIDList(TCStringList& list, unsigned bits)
{
    const std::pair<unsigned, TCSBaseKeysList*> lists[] = {
        {kIdsNew, &newKeys_}, {kIdsActive, &keys_}, {kIdsPrevious, &prevKeys_}};
    for (const auto& [bit, keys] : lists) {
        if ((bits & bit) == 0) {
            continue;
        }
        for (int i = 0; i < keys->getCount(); ++i) {
            TCPrivateKey* key = keys->asPrivateKey(i);
            if (key == nullptr) {
                continue;
            }
            const TCIdentifier* id = key->getID();
            TCString text;
            text.assignBuffer(id->buffPtr(), static_cast<unsigned>(id->getSize()));
            list.add(text);
        }
    }
    return list.count();
}

KvoStatus TCBaseUserKeysContext::generateNewSignKeys(const TCBaseDomainPars* pars, const TCPrivateKey* proto)
{
    if (newSignKey_ != nullptr) {
        return KVO_E_KEY_EXISTS;
    }
    std::unique_ptr<TCPrivateKey> key(proto != nullptr ? new TCPrivateKey(*proto) : new TCPrivateKey());
    const TCBaseDomainPars* use = nullptr;
    if (proto == nullptr) {
        use = pars != nullptr ? pars : signPars_;
    }
    key->setFlags(KVO_PKEY_PUBLIC, true);
    const KvoStatus st = key->generate(use, use != nullptr && use == signPars_);
    if (st != 0) {
        return st;
    }
    key->getID()->clear();
    // A key without an identifier could never be matched with its certificate or request.
    if (!key->initID(nullptr)) {
        return KVO_E_KEY_GENERATION;
    }
    key->setFlags(KVO_PKEY_PRIMARY, true);
    newSignKey_ = key.get();
    newKeys_.insert(key.release());
    modified_ = true;
    return 0;
}

KvoStatus TCBaseUserKeysContext::generateNewEncodeKeys(const TCBaseDomainPars* pars,
                                                       const TCPrivateKey* proto, bool ownPars)
{
    if (newEncodeKey_ != nullptr) {
        return KVO_E_KEY_EXISTS;
    }
    std::unique_ptr<TCPrivateKey> key(proto != nullptr ? new TCPrivateKey(*proto) : new TCPrivateKey());
    const TCBaseDomainPars* use = nullptr;
    if (proto == nullptr) {
        use = pars != nullptr ? pars : (encodePars_ != nullptr ? encodePars_ : signPars_);
    }
    key->setFlags(KVO_PKEY_PUBLIC, true);
    const KvoStatus st = key->generate(use, use != nullptr && !ownPars);
    if (st != 0) {
        return st;
    }
    key->getID()->clear();
    if (!key->initID(nullptr)) {
        return KVO_E_KEY_GENERATION;
    }
    key->setFlags(KVO_PKEY_KEY_AGREEMENT | KVO_PKEY_PRIMARY, true);
    newEncodeKey_ = key.get();
    newKeys_.insert(key.release());
    modified_ = true;
    return 0;
}

void TCBaseUserKeysContext::fitEncodeKeyID(TCPrivateKey* ka, TCPrivateKey* sign)
{
    if (ka == nullptr) {
        ka = newEncodeKey_;
    }
    if (sign == nullptr) {
        sign = newSignKey_;
    }
    if (!hasEncodePars(ka)) {
        return;
    }
    TCIdentifier* id = ka->getID();
    if (sign == nullptr || sign->getID()->getSize() <= 0) {
        id->clear();
        ka->initID(nullptr);
    } else {
        *id = *sign->getID();
    }
    modified_ = true;
}

KvoStatus TCBaseUserKeysContext::actualizeDefNewKeys(unsigned bits)
{
    if (newSignKey_ == nullptr && newEncodeKey_ == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    unsigned kinds = bits & (kSignKind | kEncodeKind);
    if (kinds == 0) {
        kinds = kSignKind | kEncodeKind;
    }
    if (newSignKey_ != nullptr && (kinds & kSignKind) != 0) {
        // Looked up while the old key still names it.
        TCX509ObjBuffer* active = getSelfActCrtBuff();
        if (actSignKey_ != nullptr) {
            keys_.deleteBuff(actSignKey_);
        }
        // Signature keys superseded earlier whose certificate is still valid could go on signing
        // too: they go with the former key. (A PKCS#12 file keeps no lists: one of them left in
        // it would make the key now put into force read as due again.)
        for (int i = prevKeys_.getCount() - 1; i >= 0; --i) {
            TCPrivateKey* key = prevKeys_.asPrivateKey(i);
            if (key == nullptr || (key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0) {
                continue;
            }
            const TKvo509* cert = findCert(key);
            if (cert != nullptr && cert->checkDate() == 0) {
                checkPKeyDeletion(key);
                prevKeys_.deleteBuffAt(i);
            }
        }
        if (active != nullptr && active->asX509() != nullptr && active->asX509()->isStart()) {
            certs_.deleteBuff(active);
        }
        // The certificate of the new keys is now the active one; it no longer names new keys. The
        // own request is the new sign key's: a key in force has none, as a reopened container
        // finds (its request, if any, stays in the list).
        selfActCert_ = getSelfNewCrtBuff();
        selfNewCert_ = nullptr;
        selfReq_ = nullptr;
        TCPrivateKey* key = newSignKey_;
        moveToFront(newKeys_, keys_, key);
        newSignKey_ = nullptr;
        actSignKey_ = key;
        modified_ = true;
    }
    if (newEncodeKey_ != nullptr && (kinds & kEncodeKind) != 0) {
        TCPrivateKey* old = actEncodeKey_;
        if (old != nullptr) {
            if (hasEncodePars(old)) {
                if (hasEncodePars(newEncodeKey_)) {
                    pushPrevEncodeKey(old);
                } else {
                    archOldEncodeKeys();
                }
            } else {
                TKvo509* cert = findCert(old);
                if (cert != nullptr && cert->isStart()) {
                    const TCIdentifier id(*old->getID());
                    deleteCertificate(id);
                    keys_.deleteBuff(old);
                } else {
                    pushPrevEncodeKey(old);
                }
            }
        }
        TCPrivateKey* key = newEncodeKey_;
        moveToFront(newKeys_, keys_, key);
        newEncodeKey_ = nullptr;
        actEncodeKey_ = key;
        if (selfNewCert_ != nullptr && kvo::keys::sameId(key, *selfNewCert_->getID())) {
            selfNewCert_ = nullptr;
        }
        modified_ = true;
    }
    return 0;
}

KvoStatus TCBaseUserKeysContext::pushPrevEncodeKey(TCPrivateKey* key)
{
    if (key == nullptr || prevKeys_.indexById(*key->getID()) >= 0) {
        return 0;
    }
    // Only an active key is retired: a key of another list would end up owned by two lists.
    const int i = keys_.indexOf(key);
    if (i < 0) {
        return KVO_E_KEY_MISSING;
    }
    keys_.atRemove(i);
    checkPKeyDeletion(key);
    prevKeys_.atInsert(0, key);
    while (prevKeys_.getCount() > kPrevEncodeKeysKept) {
        prevKeys_.deleteBuffAt(prevKeys_.getCount() - 1);
    }
    modified_ = true;
    return 0;
}

KvoStatus TCBaseUserKeysContext::archOldEncodeKeys()
{
    if (actSignKey_ != nullptr && actEncodeKey_ != nullptr &&
        kvo::keys::sameId(actEncodeKey_, *actSignKey_->getID())) {
        // The retired key can no longer borrow the defaults that are dropped below.
        TCBaseDomainPars* pars = actEncodeKey_->getDomainPars();
        if (pars != nullptr) {
            pars->setBorrowed(false);
        }
        pushPrevEncodeKey(actEncodeKey_);
    } else if (encodePars_ == nullptr) {
        return 0;
    }
    setDefEncodePars(nullptr);
    modified_ = true;
    return update();
}

void TCBaseUserKeysContext::checkPKeyDeletion(const TCSBaseBuff* item)
{
    for (TCPrivateKey** p : {&actSignKey_, &actEncodeKey_, &newSignKey_, &newEncodeKey_}) {
        if (*p == item) {
            *p = nullptr;
        }
    }
}

KvoStatus TCBaseUserKeysContext::deleteAllKeyData(const TCIdentifier& id)
{
    TCSBaseKeysList* found = nullptr;
    int i = -1;
    for (TCSBaseKeysList* list : {&newKeys_, &keys_, &prevKeys_}) {
        i = id.getSize() > 0 ? list->indexById(id) : -1;
        if (i >= 0) {
            found = list;
            break;
        }
    }
    if (found == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    // A sign key and its key-agreement key may share the identifier: both go.
    for (int n = 0; n < 2 && i >= 0; ++n) {
        found->deleteBuffAt(i);
        i = found->indexById(id);
    }
    modified_ = true;
    KvoStatus st = delRequestInt(id, false);
    if (st == KVO_E_KEY_MISSING) {
        st = deleteCertificate(id);
    }
    // The keys are gone: a key that had neither request nor certificate is still a success.
    return st == KVO_E_KEY_MISSING ? 0 : st;
}
