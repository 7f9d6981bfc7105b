// The PKCS#12 side of the item lists: loading a list from an open PFX, saving it into one, and the
// bags of deleted items.
#include <pkicore/keys/TCSBaseKeysList.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/obj_mac.h>

#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TKvoPKCS12SafeBag.h>
#include <pkicore/keys/pfx_bags.h>

#include "pfx_impl.h"

namespace {

using kvo::keys::PfxBuffer;
using kvo::keys::SafeBagPtr;

pfxkit_handle asPfx(void* h)
{
    return static_cast<pfxkit_handle>(h);
}

// Removes the key bag that holds this key. Keys may share an identifier (a key-agreement key
// takes its signature key's), so of several bags with the key's identifier the one whose key is
// this key's goes. False when no bag could be told to be this key's.
bool deleteKeyBag(pfxkit_handle h, const TCPrivateKey& key, const TCIdentifier& id)
{
    const int type = kvo::keys::pfxBagType(NID_keyBag);
    int count = 0;
    if (type < 0 || pfxkit_get_bag_count(h, static_cast<uint32_t>(type), &count) != 0) {
        return false;
    }
    std::vector<int> sameId;
    int mine = -1;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TKvoPKCS12SafeBag> bag;
        {
            PfxBuffer buffer;
            int length = 0;
            if (pfxkit_get_bag(h, static_cast<uint32_t>(type), static_cast<uint32_t>(i), &buffer.p,
                               &length) != 0) {
                return false;
            }
            bag = std::make_unique<TKvoPKCS12SafeBag>(buffer.p, length);
        }
        const TCIdentifier bagId(bag->getKeyID());
        if (bag->empty() || !bag->isSameType(NID_keyBag) || bagId.getSize() != id.getSize() ||
            bagId.compare(id) != 0) {
            continue;
        }
        sameId.push_back(i);
        TCPrivateKey held;
        if (mine < 0 && !key.encoded() && bag->loadCtxBuff(&held, NID_keyBag) == 0 &&
            held.getSize() == key.getSize() &&
            std::memcmp(held.buffPtr(), key.buffPtr(), static_cast<std::size_t>(key.getSize())) == 0) {
            mine = i;
        }
    }
    if (mine < 0 && sameId.size() == 1) {
        mine = sameId.front();
    }
    return mine >= 0 && pfxkit_remove_bag(h, static_cast<uint32_t>(type), static_cast<uint32_t>(mine)) == 0;
}

} // namespace

void TCSBaseKeysList::setHPfx(void* h)
{
    hPfx_ = h;
    for (int i = 0; i < getCount(); ++i) {
        TCSBaseBuff* item = at(i);
        if (item->hPfx() != nullptr && item->hPfx() != h) {
            item->setHPfx(nullptr);
        }
    }
}

void TCSBaseKeysList::deletePfxItem(TCSBaseBuff* item)
{
    // An item not bound to the list's PFX has no bag there; a bag of the same identifier belongs
    // to another item.
    if (hPfx_ == nullptr || item == nullptr || item->hPfx() != hPfx_ || item->getID() == nullptr) {
        return;
    }
    const auto* key = p12Nid_ == NID_keyBag ? dynamic_cast<const TCPrivateKey*>(item) : nullptr;
    if (key == nullptr || !deleteKeyBag(asPfx(hPfx_), *key, *item->getID())) {
        (void)hPfxDeleteBag(asPfx(hPfx_), item->getID(), p12Nid_);
    }
    item->setHPfx(nullptr);
}

KvoStatus TCSBaseKeysList::loadFromPFX(void* h)
{
    const int type = kvo::keys::pfxBagType(p12Nid_);
    if (type < 0) {
        return KVO_E_NO_ITEM_CLASS;
    }
    int count = 0;
    KvoStatus st = pfxMapStatus(pfxkit_get_bag_count(asPfx(h), static_cast<uint32_t>(type), &count));
    if (st != 0) {
        return st;
    }
    for (int i = 0; i < count && st == 0; ++i) {
        std::unique_ptr<TKvoPKCS12SafeBag> bag;
        {
            PfxBuffer buffer;
            int length = 0;
            st = pfxMapStatus(pfxkit_get_bag(asPfx(h), static_cast<uint32_t>(type), static_cast<uint32_t>(i),
                                             &buffer.p, &length));
            if (st != 0) {
                return st;
            }
            bag = std::make_unique<TKvoPKCS12SafeBag>(buffer.p, length);
        }
        if (bag->empty()) {
            return KVO_E_DECODE_ASN1;
        }
        if (!bag->isSameType(p12Nid_)) {
            continue;
        }
        std::unique_ptr<TCSBaseBuff> item(buildBaseBuff());
        if (item == nullptr) {
            return KVO_E_NO_ITEM_CLASS;
        }
        st = bag->loadCtxBuff(item.get(), p12Nid_);
        if (st == 0) {
            item->setHPfx(h);
            insert(item.release());
        }
    }
    setHPfx(h);
    return st;
}

KvoStatus TCSBaseKeysList::saveToPFX(void* h, bool onlyNew)
{
    KvoStatus st = 0;
    for (int i = 0; i < getCount() && st == 0; ++i) {
        TCSBaseBuff* item = at(i);
        if (onlyNew && item->hPfx() == h) {
            continue;
        }
        const SafeBagPtr bag(baseBuff2bag(item, p12Nid_));
        if (bag == nullptr) {
            st = KVO_E_DER_ENCODE;
            break;
        }
        st = hPfxAddBag(asPfx(h), bag.get());
        if (st == 0) {
            item->setHPfx(h);
        }
    }
    setHPfx(h);
    return st;
}
