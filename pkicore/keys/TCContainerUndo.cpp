// A change of a key container that is kept whole or taken back whole.
#include <pkicore/keys/TCContainerUndo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TCX509ObjBuffer.h>

namespace {

// The list of item type t (1 to 7) sits at t - 1.
uint8_t typeAt(int i)
{
    return static_cast<uint8_t>(i + 1);
}

void copyBuff(TCSBaseBuff& to, const TCSBaseBuff& from)
{
    if (from.getSize() > 0) {
        to.setData(from.buffPtr(), from.getSize());
    } else {
        to.clear();
    }
}

bool sameBytes(const TCSBaseBuff& buff, const std::vector<uint8_t>& bytes)
{
    const auto n = static_cast<std::size_t>(buff.getSize() > 0 ? buff.getSize() : 0);
    return n == bytes.size() && (n == 0 || std::memcmp(buff.buffPtr(), bytes.data(), n) == 0);
}

} // namespace

TCContainerUndo::TCContainerUndo(TCBaseUserKeysContext& ctx)
    : ctx_(&ctx), outer_(ctx.undo_), signPars_(ctx.signPars_), encodePars_(ctx.encodePars_),
      sblock_(ctx.sblock_), sblockFromList_(ctx.sblock_.fromList), header_(ctx.header_), name_(ctx.name_),
      password_(ctx.password_), passwordHeld_(ctx.passwordHeld_), lastSblock_(ctx.lastSblock_),
      actSignKey_(ctx.actSignKey_), actEncodeKey_(ctx.actEncodeKey_), newSignKey_(ctx.newSignKey_),
      newEncodeKey_(ctx.newEncodeKey_), rootCert_(ctx.rootCert_), selfActCert_(ctx.selfActCert_),
      selfNewCert_(ctx.selfNewCert_), selfReq_(ctx.selfReq_), updateCount_(ctx.updateCount_),
      modified_(ctx.modified_), lineMark_(ctx.linesHeld_)
{
    copyBuff(key_, ctx.key_);
    for (int i = 0; i < kLists; ++i) {
        const TCSBaseKeysList& list = *ctx.list(typeAt(i));
        items_[i].reserve(static_cast<std::size_t>(list.getCount()));
        for (int k = 0; k < list.getCount(); ++k) {
            Item saved;
            saved.item = list.at(k);
            if (const TCIdentifier* id = saved.item->getID(); id != nullptr) {
                saved.id = *id;
            }
            saved.flags = saved.item->flags();
            if (const auto* key = dynamic_cast<const TCPrivateKey*>(saved.item);
                key != nullptr && key->getDomainPars() != nullptr) {
                saved.hasPars = true;
                saved.parsBorrowed = key->getDomainPars()->borrowed();
            }
            if (dynamic_cast<const TCX509ObjBuffer*>(saved.item) != nullptr && saved.item->getSize() > 0) {
                saved.der.assign(saved.item->buffPtr(), saved.item->buffPtr() + saved.item->getSize());
            }
            items_[i].push_back(std::move(saved));
        }
    }
    // Taken last: a state that could not be taken (out of memory) leaves the container untouched.
    ctx.undo_ = this;
    for (int i = 0; i < kLists; ++i) {
        ctx.list(typeAt(i))->keepFreedItems(&keptItems_);
    }
}

TCContainerUndo::~TCContainerUndo()
{
    try {
        rollback();
    } catch (...) {
        // Out of memory while lists were rebuilt: the container keeps what it holds.
        detach();
        open_ = false;
    }
}

void TCContainerUndo::keepPars(TCBaseDomainPars* pars)
{
    try {
        keptPars_.push_back(pars);
    } catch (const std::bad_alloc&) {
        // Not kept: a rollback then leaves the container without that set.
        if (signPars_ == pars) {
            signPars_ = nullptr;
        }
        if (encodePars_ == pars) {
            encodePars_ = nullptr;
        }
        delete pars;
    }
}

void TCContainerUndo::detach()
{
    if (ctx_ == nullptr || ctx_->undo_ != this) {
        return;
    }
    ctx_->undo_ = outer_;
    for (int i = 0; i < kLists; ++i) {
        ctx_->list(typeAt(i))->keepFreedItems(outer_ != nullptr ? &outer_->keptItems_ : nullptr);
    }
}

void TCContainerUndo::abandon()
{
    detach();
    open_ = false;
    for (TCSBaseBuff* item : keptItems_) {
        delete item;
    }
    keptItems_.clear();
    for (TCBaseDomainPars* pars : keptPars_) {
        delete pars;
    }
    keptPars_.clear();
    ctx_ = nullptr;
}

void TCContainerUndo::commit()
{
    if (!open_) {
        return;
    }
    open_ = false;
    detach();
    if (outer_ != nullptr) {
        // The outer change may still take everything back, this change's removals included.
        outer_->keptItems_.insert(outer_->keptItems_.end(), keptItems_.begin(), keptItems_.end());
        outer_->keptPars_.insert(outer_->keptPars_.end(), keptPars_.begin(), keptPars_.end());
    } else {
        for (TCSBaseBuff* item : keptItems_) {
            delete item;
        }
        for (TCBaseDomainPars* pars : keptPars_) {
            delete pars;
        }
    }
    keptItems_.clear();
    keptPars_.clear();
    if (outer_ == nullptr && ctx_->updateCount_ == 0 && ctx_->nothingToSave()) {
        // Kept, and nothing of it waits for a save: what it did is what the container holds.
        ctx_->releaseHeldLines();
    }
}

bool TCContainerUndo::wasThere(const TCSBaseBuff* item) const
{
    for (const std::vector<Item>& list : items_) {
        for (const Item& saved : list) {
            if (saved.item == item) {
                return true;
            }
        }
    }
    return false;
}

bool TCContainerUndo::isKept(const TCSBaseBuff* item) const
{
    return std::find(keptItems_.begin(), keptItems_.end(), item) != keptItems_.end();
}

bool TCContainerUndo::isAlive(const TCSBaseBuff* item) const
{
    for (const std::vector<Item>& list : items_) {
        for (const Item& saved : list) {
            if (saved.item == item) {
                return saved.alive;
            }
        }
    }
    return false;
}

void TCContainerUndo::restoreItem(Item& saved, TCSBaseKeysList& list)
{
    TCSBaseBuff* item = saved.item;
    if (auto* obj = dynamic_cast<TCX509ObjBuffer*>(item); obj != nullptr && !sameBytes(*obj, saved.der)) {
        // Rewritten in place: the bag of the new bytes goes from an open PKCS#12 container, and
        // the old bytes are written again by the next save.
        list.deletePfxItem(obj);
        if (saved.der.empty()) {
            obj->shutDown();
        } else if (obj->setData(saved.der.data(), static_cast<int>(saved.der.size())) == 0) {
            obj->loaded();
        }
        obj->setHPfx(nullptr);
    }
    if (TCIdentifier* id = item->getID(); id != nullptr && id->compare(saved.id) != 0) {
        *id = saved.id;
    }
    item->setFlags(0xFF, false);
    item->setFlags(saved.flags, true);
    if (auto* key = dynamic_cast<TCPrivateKey*>(item);
        key != nullptr && saved.hasPars && key->getDomainPars() != nullptr) {
        key->getDomainPars()->setBorrowed(saved.parsBorrowed);
    }
}

void TCContainerUndo::rollback()
{
    if (!open_) {
        return;
    }
    open_ = false;
    detach();
    TCBaseUserKeysContext& ctx = *ctx_;

    // What was there and is still held: in a list (in its place or moved) or kept aside.
    for (int i = 0; i < kLists; ++i) {
        for (Item& saved : items_[i]) {
            saved.alive = isKept(saved.item);
        }
    }
    for (int i = 0; i < kLists; ++i) {
        const TCSBaseKeysList& list = *ctx.list(typeAt(i));
        for (int k = 0; k < list.getCount(); ++k) {
            for (std::vector<Item>& savedList : items_) {
                for (Item& saved : savedList) {
                    if (saved.item == list.at(k)) {
                        saved.alive = true;
                    }
                }
            }
        }
    }

    // Items the change made go, with their bags in an open PKCS#12 container.
    for (int i = 0; i < kLists; ++i) {
        TCSBaseKeysList& list = *ctx.list(typeAt(i));
        for (int k = 0; k < list.getCount(); ++k) {
            TCSBaseBuff* item = list.at(k);
            if (!wasThere(item)) {
                list.deletePfxItem(item);
                delete item;
            }
        }
        list.removeAll();
    }
    for (TCSBaseBuff* item : keptItems_) {
        if (!wasThere(item)) {
            delete item;
        }
    }
    keptItems_.clear();

    // The lists hold again what they held, in their order, as it was.
    for (int i = 0; i < kLists; ++i) {
        TCSBaseKeysList& list = *ctx.list(typeAt(i));
        for (Item& saved : items_[i]) {
            if (saved.alive) {
                list.insert(saved.item);
                restoreItem(saved, list);
            }
        }
        // Items bound to a PKCS#12 container the change closed are bound to none.
        list.setHPfx(list.hPfx());
    }

    // The default parameter sets: a set the change made goes, the one it dropped comes back.
    for (auto [now, before] :
         {std::pair{&ctx.signPars_, signPars_}, std::pair{&ctx.encodePars_, encodePars_}}) {
        if (*now != before) {
            delete *now;
            *now = before;
        }
    }
    for (TCBaseDomainPars* pars : keptPars_) {
        if (pars != signPars_ && pars != encodePars_) {
            delete pars;
        }
    }
    keptPars_.clear();
    ctx.sblock_ = sblock_;
    ctx.sblock_.fromList = sblockFromList_;
    ctx.header_ = header_;
    ctx.lastSblock_ = lastSblock_;

    auto alive = [this](auto* item) { return isAlive(item) ? item : nullptr; };
    ctx.actSignKey_ = alive(actSignKey_);
    ctx.actEncodeKey_ = alive(actEncodeKey_);
    ctx.newSignKey_ = alive(newSignKey_);
    ctx.newEncodeKey_ = alive(newEncodeKey_);
    ctx.rootCert_ = alive(rootCert_);
    ctx.selfActCert_ = alive(selfActCert_);
    ctx.selfNewCert_ = alive(selfNewCert_);
    ctx.selfReq_ = alive(selfReq_);

    ctx.name_ = name_;
    if (TCBaseUserKeysContext::isFileName(name_.c_str())) {
        // A file's password and key are the container's own until it is saved; an open PKCS#12
        // container takes the old password back too.
        const bool changed =
            std::strcmp(ctx.dp(), password_.getSize() > 0 ? reinterpret_cast<const char*>(password_.buffPtr())
                                                          : "") != 0;
        copyBuff(ctx.password_, password_);
        ctx.passwordHeld_ = passwordHeld_;
        copyBuff(ctx.key_, key_);
        if (changed) {
            (void)ctx.setPfxPassword(ctx.dp());
        }
    }
    ctx.modified_ = modified_;
    ctx.updateCount_ = updateCount_;
    // Nothing the change did is journalled as done.
    ctx.dropHeldLines(lineMark_);
}
