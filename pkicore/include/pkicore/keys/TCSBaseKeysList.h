// The typed item lists of a key container: new, active, storage and previous key-agreement private
// keys, S-blocks, certificates and requests; their stream form, lookups, encipherment and MAC.
#pragma once

#include <cstdint>
#include <vector>

#include <algbridge/algbridge.h>
#include <baselib/TCNSCollection.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/TCSBaseBuff.h>

class TCPrivateKey;
class TCSBlock;
class TCX509CertBuffer;
class TCXCertsChain;
class TKvo509;
class TKvo509Req;

/// Item types of a list (low four bits of its type byte).
constexpr uint8_t KVO_LIST_NEW_KEYS = 1;
constexpr uint8_t KVO_LIST_KEYS = 2;
constexpr uint8_t KVO_LIST_REQUESTS = 3;
constexpr uint8_t KVO_LIST_CERTS = 4;
constexpr uint8_t KVO_LIST_SBLOCKS = 5;
constexpr uint8_t KVO_LIST_STORAGE_KEYS = 6;
constexpr uint8_t KVO_LIST_PREV_KA_KEYS = 7;

/// Creator callback for item types without a class of their own: a new item (deleted by the
/// list), or null.
using TKvoItemCreator = TCSBaseBuff* (*)(int type, void* user);
/// Enumeration callbacks: a non-zero result stops the walk.
using TKvoEnumPKeysFn = int (*)(void* user, TCPrivateKey* key);
using TKvoEnumItemsFn = int (*)(void* user, const void* bytes, int size, const __Kvo_CDSTUBigNum* id);
/// Told of an item the list frees, before it is destroyed or kept aside.
using TKvoItemFreedFn = void (*)(void* user, const TCSBaseBuff* item);

/// A list that owns its items (freed when removed). One thread at a time.
class PKICORE_API TCSBaseKeysList : public TCNSCollection
{
public:
    explicit TCSBaseKeysList(uint8_t type = 0);
    ~TCSBaseKeysList() override;

    /// Tells the watcher of the item, then destroys it, or, while a sink is set, appends it to the
    /// sink instead. Every removal that frees an item (deleted, replaced, the list emptied) ends here.
    void freeItem(void* item) override;
    /// in fn, user (fn null: none): told of every item the list frees, whichever call frees it, so
    /// that the list's owner forgets what it remembers of the item. Not told of items moved out
    /// without being freed (atRemove) nor of those freed as the list is destroyed.
    void watchFreedItems(TKvoItemFreedFn fn, void* user)
    {
        freedWatcher_ = fn;
        freedWatcherUser_ = user;
    }
    /// in sink (null: none): while set, the items the list frees are kept there, not destroyed,
    /// so that a change of the container that is taken back can put them back. The sink's owner
    /// destroys them. An item the sink cannot take (out of memory) is destroyed.
    void keepFreedItems(std::vector<TCSBaseBuff*>* sink) { freedSink_ = sink; }
    /// A new empty item for the list's type, null when the type has no item class.
    virtual TCSBaseBuff* buildBaseBuff();

    /// The item type (low four bits of the type byte).
    uint8_t getType() const { return type_ & 0x0F; }
    uint8_t typeByte() const { return type_; }
    /// Replaces the item type; the high four bits stay.
    void setType(uint8_t t) { type_ = static_cast<uint8_t>((type_ & 0xF0) | (t & 0x0F)); }
    int getP12Nid() const { return p12Nid_; }
    void setPfxNid(int nid) { p12Nid_ = nid; }
    void* hPfx() const { return hPfx_; }
    /// The list's open PFX becomes h (null: none); items bound to another PFX are unbound.
    void setHPfx(void* h);
    void setExtCerator(TKvoItemCreator fn, void* user);
    TKvoItemCreator getExtCerator(void** user) const;

    /// Item i; throws as the collection does when i is out of range.
    TCSBaseBuff* at(int i) const { return static_cast<TCSBaseBuff*>(TCNSCollection::at(i)); }
    /// Item i, null when i is not an index of the list.
    TCSBaseBuff* atGet(int i) const;
    /// Index of the first item whose identifier equals id, -1 when none.
    int indexById(const TCIdentifier& id) const;
    TCSBaseBuff* findById(const TCIdentifier& id) const;
    /// The private key at i for key lists (types 1, 2, 6, 7), else null.
    TCPrivateKey* asPrivateKey(int i) const;
    /// The S-block at i for the S-block list, else null.
    TCSBlock* asSblock(int i) const;
    /// The certificate of item i for the certificate list, else null (owned by the item).
    TKvo509* asX509(int i) const;
    /// The request inside the request context of item i for the request list, else null (owned
    /// by the item).
    TKvo509Req* asTKvo509Req(int i) const;
    /// Removes the item's bag from the list's open PFX (when the item is bound to it), frees the
    /// item and removes it from the list.
    void deleteBuff(TCSBaseBuff* item);
    void deleteBuffAt(int i);

    /// in der, n: a certificate. When an item with its key identifier exists, that item takes
    /// the DER in place (re-read, unbound from its PKCS#12 bag) and its index is returned; else
    /// the certificate is appended and its index returned. -1 when the DER does not decode.
    int addCertificate(const void* der, int n);
    /// in der, n: a request context. An item with its key identifier is freed first when replace
    /// is true, and the request appended (its index returned); with replace false the existing
    /// item stays and its index is returned. -1 when the DER does not decode.
    int addRequest(const void* der, int n, bool replace);
    /// out chain: built from cert upwards with issuers looked up in this list by their key
    /// identifiers (copies enter the chain). 0xC080002A without a certificate, 0xC0800005 without
    /// a chain, else the chain's status (0xC0800031 when an issuer is missing).
    KvoStatus loadChain(TCXCertsChain* chain, TKvo509* cert) const;
    /// The certificate list's item of a root CA, else null (other lists: null). With a cert whose
    /// chain builds from this list to a root, the item of that root (null when the root is not
    /// an item). Otherwise the first item whose certificate is a root CA; with notYetValid only
    /// one whose validity period has not begun.
    TCX509CertBuffer* findCARootRec(TKvo509* cert, bool notYetValid) const;

    /// Appends an item for each bag of the list's kind in the open PFX h (each bound to h), then
    /// the list is bound to h. The library's statuses mapped; 0xC080000D for a bag that does not
    /// decode and 0xC0800011 for a list without item class (the list then stays unbound); else
    /// the first item's filling failure (that item dropped), or 0.
    KvoStatus loadFromPFX(void* h);
    /// Adds a bag for each item (with onlyNew, for each item not yet bound to a PFX) to the open PFX
    /// h and binds it; then the list is bound to h. 0xC080000C for an item without a bag form, or
    /// the first failing addition's status; the walk ends there.
    KvoStatus saveToPFX(void* h, bool onlyNew);
    /// When the item is bound to the list's open PFX, removes its bag from it (a missing bag is
    /// not an error here). Of key bags sharing a private key's identifier, the one holding this
    /// key goes.
    void deletePfxItem(TCSBaseBuff* item);

    /// The item operation on every item in order; the first failure is returned.
    KvoStatus encode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    KvoStatus decode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    KvoStatus recode(TCSBaseBuff* oldKey, TCSBaseBuff* newKey, TCSBaseBuff* sblock);
    /// The items' CRC-32 chained from start.
    uint32_t crc32(uint32_t start) const;
    /// One GOST 28147 MAC (key null: the default container key) over the stream forms of all
    /// non-empty items, into mac (8 bytes). Returns mac, or null on failure.
    uint8_t* makeHash(uint8_t* mac, TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// The other list's type byte and copies of its items (the creator callback is not copied).
    KvoStatus copy(const TCSBaseKeysList& other);

    /// Type byte, 16-bit count, items; the items are added only when all of them read. 0xC0800002
    /// on a short read, 0xC0800011 when the type has no item class, else the item's status.
    KvoStatus read(KvoReadFn read, void* user);
    /// Nothing for an empty list; 0xC0800003 on a short write or more than 65535 items.
    KvoStatus write(KvoWriteFn write, void* user) const;

    /// fn(user, key) for each index (null for items that are not private keys); the first index
    /// at which fn returns non-zero, else -1.
    int enumeratePKeys(void* user, TKvoEnumPKeysFn fn) const;
    /// fn(user, bytes, size, identifier) for each item; as enumeratePKeys.
    int enumerate(void* user, TKvoEnumItemsFn fn) const;

private:
    uint8_t type_;
    void* creatorUser_;
    TKvoItemCreator creator_;
    void* hPfx_;
    int p12Nid_;
    std::vector<TCSBaseBuff*>* freedSink_ = nullptr;
    TKvoItemFreedFn freedWatcher_ = nullptr;
    void* freedWatcherUser_ = nullptr;
};
