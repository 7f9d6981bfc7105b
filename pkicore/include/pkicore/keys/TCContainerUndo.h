// A change of a key container that is kept whole or taken back whole: the container's state when
// the change began, and what the change removed from it, held until the change is committed or
// rolled back.
#pragma once

#include <cstdint>
#include <vector>

#include <baselib/TCString.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/objects/TCBaseUserKeysFileHeader.h>
#include <pkicore/objects/TCIdentifier.h>

class TCBaseDomainPars;
class TCBaseUserKeysContext;
class TCPrivateKey;
class TCSBaseBuff;
class TCSBaseKeysList;
class TCX509ObjBuffer;

/// Made before a change of the container (items added, removed, moved or rewritten, keys made or
/// put into force, default parameters and S-block, header, password): rollback() puts the
/// container back as it was then, commit() keeps the change. The journal lines the change held
/// (journalChange) go with a rollback; a commit of the outermost change outside update brackets
/// lets them out unless the container is left with something unsaved. Items and parameter sets the change
/// frees are kept aside until then, so that every pointer to what was there before stays valid;
/// items the change made go, with their bags in an open PKCS#12 container. A rollback gives back
/// the remembered password and container key of a file container only: a device's PIN changes on
/// the device. Nothing is written to the container's file or device.
///
/// Changes nest: one begun while another is open belongs to it, and when committed hands what it
/// kept to the outer one, which may still take everything back. Close them in reverse order. The
/// container outlives the change (a container destroyed first abandons it); one thread at a time.
class PKICORE_API TCContainerUndo
{
public:
    /// in/out ctx: the container whose state is taken now.
    explicit TCContainerUndo(TCBaseUserKeysContext& ctx);
    /// Rolls back unless committed.
    ~TCContainerUndo();
    TCContainerUndo(const TCContainerUndo&) = delete;
    TCContainerUndo& operator=(const TCContainerUndo&) = delete;

    /// Keeps the change. Once only: later calls do nothing.
    void commit();
    /// Puts the container back as it was when the change began. Once only, as commit.
    void rollback();
    /// True until committed, rolled back or abandoned.
    bool isOpen() const { return open_; }

private:
    friend class TCBaseUserKeysContext;

    // An item of a list as it was: its identifier and flags, a key's parameter ownership, and the
    // DER of a certificate or request (rewritten in place when one of its key is stored again).
    struct Item
    {
        TCSBaseBuff* item = nullptr;
        TCIdentifier id;
        uint8_t flags = 0;
        bool hasPars = false;
        bool parsBorrowed = false;
        std::vector<uint8_t> der;
        bool alive = false; // still held somewhere when the rollback begins
    };
    static constexpr int kLists = 7;

    // Keeps a parameter set the container drops during the change.
    void keepPars(TCBaseDomainPars* pars);
    // The container is going: what was kept is freed and nothing more is done.
    void abandon();
    // Stops taking what the container frees: the outer change, if any, takes it again.
    void detach();
    bool wasThere(const TCSBaseBuff* item) const;
    bool isKept(const TCSBaseBuff* item) const;
    bool isAlive(const TCSBaseBuff* item) const;
    void restoreItem(Item& saved, TCSBaseKeysList& list);

    TCBaseUserKeysContext* ctx_;
    TCContainerUndo* outer_;
    bool open_ = true;

    std::vector<Item> items_[kLists];
    std::vector<TCSBaseBuff*> keptItems_;
    std::vector<TCBaseDomainPars*> keptPars_;

    TCBaseDomainPars* signPars_;
    TCBaseDomainPars* encodePars_;
    TCSBlock sblock_;
    uint32_t sblockFromList_;
    TCBaseUserKeysFileHeader header_;
    TCString name_;
    TCDynBuff password_;
    bool passwordHeld_;
    TCSBaseKey key_;
    TCSBaseBuff* lastSblock_;
    TCPrivateKey* actSignKey_;
    TCPrivateKey* actEncodeKey_;
    TCPrivateKey* newSignKey_;
    TCPrivateKey* newEncodeKey_;
    TCX509ObjBuffer* rootCert_;
    TCX509ObjBuffer* selfActCert_;
    TCX509ObjBuffer* selfNewCert_;
    TCX509ObjBuffer* selfReq_;
    int32_t updateCount_;
    bool modified_;
    // The journal lines the container held before the change began (later ones are the change's).
    uint64_t lineMark_;
};
