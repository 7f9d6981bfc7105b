// Typed item lists of key containers: item classes by type, stream form, lookups, encipherment of
// all items, one MAC over all items, copies and enumerations.
#include <pkicore/keys/TCSBaseKeysList.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <baselib/byte_order.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/TCX509CertBuffer.h>
#include <pkicore/keys/TCX509ReqBuffer.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/keys/key_defaults.h>

#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "keys_impl.h"

namespace {

constexpr int kInitialLimit = 4;
constexpr int kDelta = 4;
// The stream form counts items in two bytes; 65536 would be stored as 0.
constexpr int kMaxItems = 0xFFFF;
constexpr int kKeySize = 32;

bool isKeyType(uint8_t t)
{
    return t == KVO_LIST_NEW_KEYS || t == KVO_LIST_KEYS || t == KVO_LIST_STORAGE_KEYS ||
           t == KVO_LIST_PREV_KA_KEYS;
}

// The issuer lookup of loadChain: the issuer is the list's certificate whose identifier is the
// subject's authority key identifier.
KvoStatus issuerInList(TKvo509& issuer, void* user, ASN1_OCTET_STRING* authorityKeyID, TKvo509* /*subject*/)
{
    if (authorityKeyID == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    const auto* list = static_cast<const TCSBaseKeysList*>(user);
    // A missing issuer needs no test of its own: indexById gives -1, which asX509 turns into null,
    // as it does for a list that does not hold certificates.
    const TKvo509* found = list->asX509(list->indexById(TCIdentifier(authorityKeyID)));
    if (found == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    issuer = *found;
    return 0;
}

// Items made aside until a read is complete.
struct Staged
{
    // Owned until handed to a list. Each entry is set to null at that point, and deleting null
    // does nothing, so an early return or an exception frees just the items not yet handed over.
    std::vector<TCSBaseBuff*> items;
    ~Staged()
    {
        for (TCSBaseBuff* p : items) {
            delete p;
        }
    }
};

} // namespace

TCSBaseKeysList::TCSBaseKeysList(uint8_t type)
    : TCNSCollection(kInitialLimit, kDelta), type_(type), creatorUser_(nullptr), creator_(nullptr),
      hPfx_(nullptr), p12Nid_(0)
{
}

TCSBaseKeysList::~TCSBaseKeysList()
{
    // The collection's own destructor would release items without their destructors. A list
    // that goes destroys its items whatever keeps freed ones, and tells no one: its owner is going.
    freedSink_ = nullptr;
    freedWatcher_ = nullptr;
    freeAll();
}

void TCSBaseKeysList::freeItem(void* item)
{
    auto* buff = static_cast<TCSBaseBuff*>(item);
    // The watcher is told first, while the item can still be read. After that the item goes to the
    // sink, which then owns it, or is deleted.
    if (freedWatcher_ != nullptr && buff != nullptr) {
        freedWatcher_(freedWatcherUser_, buff);
    }
    if (freedSink_ != nullptr && buff != nullptr) {
        try {
            freedSink_->push_back(buff);
            return;
        } catch (const std::bad_alloc&) {
            // Not kept: the change that removed it cannot give it back, and knows it is gone.
        }
    }
    delete buff;
}

// The class follows the list's current type, so read() sets type_ before calling this. The caller
// owns the result. Null means that memory ran out, or that no creator is set for a type outside
// the built-in ones or it made nothing.
TCSBaseBuff* TCSBaseKeysList::buildBaseBuff()
{
    const uint8_t t = getType();
    if (isKeyType(t)) {
        return new (std::nothrow) TCPrivateKey(0);
    }
    if (t == KVO_LIST_SBLOCKS) {
        return new (std::nothrow) TCSBlock();
    }
    if (t == KVO_LIST_REQUESTS) {
        return new (std::nothrow) TCX509ReqBuffer();
    }
    if (t == KVO_LIST_CERTS) {
        return new (std::nothrow) TCX509CertBuffer();
    }
    return creator_ != nullptr ? creator_(t, creatorUser_) : nullptr;
}

void TCSBaseKeysList::setExtCerator(TKvoItemCreator fn, void* user)
{
    creator_ = fn;
    creatorUser_ = user;
}

TKvoItemCreator TCSBaseKeysList::getExtCerator(void** user) const
{
    if (user != nullptr) {
        *user = creatorUser_;
    }
    return creator_;
}

TCSBaseBuff* TCSBaseKeysList::atGet(int i) const
{
    return i >= 0 && i < getCount() ? at(i) : nullptr;
}

// Gives the first match in list order, or -1. Items without an identifier are passed over, and
// with several items of one identifier the later ones are not reachable this way.
int TCSBaseKeysList::indexById(const TCIdentifier& id) const
{
    for (int i = 0; i < getCount(); ++i) {
        const TCIdentifier* own = at(i)->getID();
        if (own != nullptr && own->compare(id) == 0) {
            return i;
        }
    }
    return -1;
}

TCSBaseBuff* TCSBaseKeysList::findById(const TCIdentifier& id) const
{
    return atGet(indexById(id));
}

TCPrivateKey* TCSBaseKeysList::asPrivateKey(int i) const
{
    // Both the list type and the item's real class must fit; a wrong index, type or class gives
    // null.
    return isKeyType(getType()) ? dynamic_cast<TCPrivateKey*>(atGet(i)) : nullptr;
}

TCSBlock* TCSBaseKeysList::asSblock(int i) const
{
    return getType() == KVO_LIST_SBLOCKS ? dynamic_cast<TCSBlock*>(atGet(i)) : nullptr;
}

TKvo509* TCSBaseKeysList::asX509(int i) const
{
    if (getType() != KVO_LIST_CERTS) {
        return nullptr;
    }
    const auto* item = dynamic_cast<TCX509ObjBuffer*>(atGet(i));
    return item != nullptr ? item->asX509() : nullptr;
}

TKvo509Req* TCSBaseKeysList::asTKvo509Req(int i) const
{
    if (getType() != KVO_LIST_REQUESTS) {
        return nullptr;
    }
    const auto* item = dynamic_cast<TCX509ObjBuffer*>(atGet(i));
    return item != nullptr ? item->asReq() : nullptr;
}

// Returns the certificate's index, or -1. The bytes are first loaded into a separate item, so
// unusable input is turned down before the list is touched, and the identifier is taken only after
// loaded() succeeds.
int TCSBaseKeysList::addCertificate(const void* der, int n)
{
    std::unique_ptr<TCX509CertBuffer> fresh(new (std::nothrow) TCX509CertBuffer());
    if (fresh == nullptr || der == nullptr || n <= 0 || fresh->setData(der, n) != 0 || fresh->loaded() != 0) {
        return -1;
    }
    const int at = indexById(*fresh->getID());
    if (at >= 0) {
        if (auto* held = dynamic_cast<TCX509ObjBuffer*>(this->at(at)); held != nullptr) {
            // The item keeps its place: the bytes and the object are the new certificate's. The
            // bag the old certificate was saved as goes with it, so that the next save writes one
            // bag for the identifier.
            deletePfxItem(held);
            if (held->setData(der, n) == 0 && held->loaded() == 0) {
                // Unbound from the PFX, the item counts as new, so a saveToPFX() limited to new
                // items writes it again.
                held->setHPfx(nullptr);
                return at;
            }
            return -1;
        }
    }
    const int index = insert(fresh.get());
    // Released only after insert returns, so an exception in insert still frees the item.
    fresh.release();
    return index;
}

// With a known identifier and no replace, the held request stays and its index is returned, though
// the new bytes may differ. With replace, the old item is removed and another object inserted,
// possibly at another index; addCertificate keeps the object and its place.
int TCSBaseKeysList::addRequest(const void* der, int n, bool replace)
{
    std::unique_ptr<TCX509ReqBuffer> fresh(new (std::nothrow) TCX509ReqBuffer());
    if (fresh == nullptr || der == nullptr || n <= 0 || fresh->setData(der, n) != 0 || fresh->loaded() != 0) {
        return -1;
    }
    const int at = indexById(*fresh->getID());
    if (at >= 0) {
        if (!replace) {
            return at;
        }
        deleteBuffAt(at);
    }
    const int index = insert(fresh.get());
    fresh.release();
    return index;
}

KvoStatus TCSBaseKeysList::loadChain(TCXCertsChain* chain, TKvo509* cert) const
{
    if (cert == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    if (chain == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The callback takes an untyped pointer, hence the const_cast; issuerInList casts it back to
    // const and only looks up.
    return chain->load(cert, &issuerInList, const_cast<TCSBaseKeysList*>(this));
}

TCX509CertBuffer* TCSBaseKeysList::findCARootRec(TKvo509* cert, bool notYetValid) const
{
    if (getType() != KVO_LIST_CERTS) {
        return nullptr;
    }
    if (cert != nullptr) {
        TCXCertsChain chain;
        // Once a chain gives a root, that root decides the answer: if its key identifier is not in
        // this list the result is null, with no fallback. The scan below serves a null certificate
        // or a chain that fails or has no root.
        if (loadChain(&chain, cert) == 0 && chain.getRoot() != nullptr) {
            return dynamic_cast<TCX509CertBuffer*>(findById(TCIdentifier(chain.getRoot()->getKeyID())));
        }
    }
    for (int i = 0; i < getCount(); ++i) {
        TKvo509* c = asX509(i);
        // With notYetValid set, a root counts only if checkDate() gives 1; otherwise its dates are
        // not looked at.
        if (c != nullptr && c->isRootCA() && (!notYetValid || c->checkDate() == 1)) {
            return dynamic_cast<TCX509CertBuffer*>(at(i));
        }
    }
    return nullptr;
}

void TCSBaseKeysList::deleteBuff(TCSBaseBuff* item)
{
    if (item != nullptr && indexOf(item) >= 0) {
        // The bag goes first, because finding it needs the item's identifier and, for keys, its
        // bytes.
        deletePfxItem(item);
        free(item);
    }
}

void TCSBaseKeysList::deleteBuffAt(int i)
{
    deleteBuff(atGet(i));
}

// Stops at the first failing item without undoing the ones before it, so after an error the list
// may be partly enciphered. decode() and recode() work the same way.
KvoStatus TCSBaseKeysList::encode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    for (int i = 0; i < getCount(); ++i) {
        const KvoStatus st = at(i)->encode(key, sblock);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

KvoStatus TCSBaseKeysList::decode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    for (int i = 0; i < getCount(); ++i) {
        const KvoStatus st = at(i)->decode(key, sblock);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

KvoStatus TCSBaseKeysList::recode(TCSBaseBuff* oldKey, TCSBaseBuff* newKey, TCSBaseBuff* sblock)
{
    for (int i = 0; i < getCount(); ++i) {
        const KvoStatus st = at(i)->recode(oldKey, newKey, sblock);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

uint32_t TCSBaseKeysList::crc32(uint32_t start) const
{
    uint32_t crc = start;
    for (int i = 0; i < getCount(); ++i) {
        // Each item continues from the previous result, so the order of items matters. An empty
        // list gives start back.
        crc = at(i)->crc32(crc);
    }
    return crc;
}

uint8_t* TCSBaseKeysList::makeHash(uint8_t* mac, TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    // For an empty list mac is returned as it came, with nothing written, so the caller must have
    // set it beforehand. Null is otherwise the sign of failure.
    if (mac == nullptr || getCount() == 0) {
        return mac;
    }
    const TCSBaseBuff* k = key != nullptr ? key : getDefKeyPtr();
    if (k == nullptr || k->getAllocSize() < kKeySize) {
        return nullptr;
    }
    // A MAC maker ignores its start value, so each item's own MAC would stand alone: the items'
    // stream forms go through one maker so every item is covered by the result.
    TCNSImitMaker maker(k->buffPtr(), sblock != nullptr ? sblock->getUnpacked() : nullptr, mac);
    // Items enter in list order, so reordering changes the MAC. The list's own type and count are
    // not covered, and empty items are skipped.
    for (int i = 0; i < getCount(); ++i) {
        TCSBaseBuff* item = at(i);
        if (!item->empty() && item->write(hashFunc_cbk, &maker) != 0) {
            return nullptr;
        }
    }
    return maker.get(mac) == 0 ? mac : nullptr;
}

// All items are copied aside before this list is changed, so a failed copy leaves it as it was.
// The source's type and creator choose the classes; this list takes over the type but keeps its
// own creator.
KvoStatus TCSBaseKeysList::copy(const TCSBaseKeysList& other)
{
    if (&other == this) {
        return 0;
    }
    Staged staged;
    auto& src = const_cast<TCSBaseKeysList&>(other);
    for (int i = 0; i < other.getCount(); ++i) {
        TCSBaseBuff* item = src.buildBaseBuff();
        if (item == nullptr) {
            return KVO_E_NO_ITEM_CLASS;
        }
        staged.items.push_back(item);
        const KvoStatus st = item->copy(*other.at(i));
        if (st != 0) {
            return st;
        }
    }
    // This only releases the items: bags they had in an open PFX are not removed, as deleteBuff()
    // would do.
    freeAll();
    type_ = other.type_;
    for (TCSBaseBuff*& item : staged.items) {
        insert(item);
        item = nullptr;
    }
    return 0;
}

// Items read are added after those already held; the list is not cleared first. On a read failure
// nothing is added and the old type is put back.
KvoStatus TCSBaseKeysList::read(KvoReadFn read, void* user)
{
    uint8_t head[3];
    if (!kvo::keys::readExact(read, user, head, 1) || !kvo::keys::readExact(read, user, head + 1, 2)) {
        return KVO_E_READ;
    }
    const uint8_t oldType = type_;
    // Set before any item is made, since buildBaseBuff() picks the class by it.
    type_ = head[0];
    // The low byte comes first: bytes 2C 01 mean 0x012C, or 300 items.
    const unsigned count = kvo::bytes::loadLe16(head + 1);
    Staged staged;
    for (unsigned i = 0; i < count; ++i) {
        // One item at a time, each read before the next is made: a count past the bytes there
        // are ends at the first short item.
        std::unique_ptr<TCSBaseBuff> item(buildBaseBuff());
        if (item == nullptr) {
            type_ = oldType;
            return KVO_E_NO_ITEM_CLASS;
        }
        const KvoStatus st = item->read(read, user);
        if (st != 0) {
            type_ = oldType;
            return st;
        }
        staged.items.push_back(item.release());
    }
    for (TCSBaseBuff*& item : staged.items) {
        insert(item);
        item = nullptr;
    }
    return 0;
}

KvoStatus TCSBaseKeysList::write(KvoWriteFn write, void* user) const
{
    const int count = getCount();
    // An empty list writes no bytes at all, not even its type. Since read() expects the three head
    // bytes, the reader must learn from elsewhere that the list was empty.
    if (count == 0) {
        return 0;
    }
    if (count > kMaxItems) {
        return KVO_E_WRITE;
    }
    uint8_t head[3];
    head[0] = type_;
    kvo::bytes::storeLe16(head + 1, static_cast<unsigned>(count));
    if (!kvo::keys::writeExact(write, user, head, 1) || !kvo::keys::writeExact(write, user, head + 1, 2)) {
        return KVO_E_WRITE;
    }
    for (int i = 0; i < count; ++i) {
        const KvoStatus st = at(i)->write(write, user);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

// Returns the index at which the callback stopped with a nonzero result, or -1 if it went through
// to the end or fn is null. In a list of another type the callback still runs for each item, with
// a null key.
int TCSBaseKeysList::enumeratePKeys(void* user, TKvoEnumPKeysFn fn) const
{
    if (fn == nullptr) {
        return -1;
    }
    for (int i = 0; i < getCount(); ++i) {
        if (fn(user, asPrivateKey(i)) != 0) {
            return i;
        }
    }
    return -1;
}

int TCSBaseKeysList::enumerate(void* user, TKvoEnumItemsFn fn) const
{
    if (fn == nullptr) {
        return -1;
    }
    for (int i = 0; i < getCount(); ++i) {
        TCSBaseBuff* item = at(i);
        // Fresh for each item, so one without an identifier is reported with zeros and not with
        // the identifier of the item before it.
        __Kvo_CDSTUBigNum id{};
        if (const TCIdentifier* own = item->getID(); own != nullptr) {
            baseKeyToBigNum(own, &id);
        }
        // The callback gets the item's own buffer, in whatever state it is: an enciphered item is
        // passed enciphered.
        if (fn(user, item->buffPtr(), item->getSize(), &id) != 0) {
            return i;
        }
    }
    return -1;
}
