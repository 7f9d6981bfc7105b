// The PKCS#12 side of the item lists: loading a list from an open PFX, saving it into one, and the
// bags of deleted items.
#include <pkicore/keys/TCSBaseKeysList.h>

#include <memory>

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
    (void)hPfxDeleteBag(asPfx(hPfx_), item->getID(), p12Nid_);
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
