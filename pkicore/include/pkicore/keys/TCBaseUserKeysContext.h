// The key container: private keys, certificates, requests, S-blocks and default parameters of one
// user, their native stream and file, the device and PKCS#12 back-ends, passwords, PINs, the
// container key, the update brackets and the key life cycle.
#pragma once

#include <cstdint>
#include <vector>

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/objects/TCBaseUserKeysFileHeader.h>

class TCBaseDomainPars;
class TCContainerUndo;
class TCMemoryIOStream;
class TCStringList;
class TCX509ObjBuffer;
class TKvo509;
class TKvo509Base;
class TKvo509Csp;
class TKvo509Req;

/// The built-in default container password (44 characters) a null or empty password stands for
/// when the container key is derived. It decides stored bytes: a constant of the format.
PKICORE_API const char* kvoDefaultContainerPassword();
/// True when the path's extension, lower-cased, is ".nctx": such files are saved natively.
PKICORE_API bool isNctxFileName(const char* path);

/// A key container. Owns its lists, default parameters and key. Used by one thread at a time.
/// Passwords, PINs and the container key are wiped when replaced and when the container goes.
class PKICORE_API TCBaseUserKeysContext
{
public:
    /// ownsObjects: reported by shouldFree for the owner's use.
    explicit TCBaseUserKeysContext(bool ownsObjects = true);
    TCBaseUserKeysContext(const TCBaseUserKeysContext&) = delete;
    TCBaseUserKeysContext& operator=(const TCBaseUserKeysContext&) = delete;

    // ---- The ten virtual operations, in this slot order.
    /// Empties the container, then reads the header and sections of a native stream. 0xC0800002
    /// on a short read, 0xC0800011 for a wrong magic, header size or CRC or a list type without
    /// item class, or the first failing section's status. Leaves the container enciphered.
    virtual KvoStatus read(KvoReadFn read, void* user);
    /// The header (flag bits 0x0001-0x0200 recomputed, CRC set), then the sections. 0xC0800003
    /// on a short write.
    virtual KvoStatus write(KvoWriteFn write, void* user);
    /// The sections only, in order (what the MAC covers).
    virtual KvoStatus writeData(KvoWriteFn write, void* user);
    /// After a read: locates the active and new keys, sets the UID when it is 0.
    virtual KvoStatus loaded();
    /// MAC and key check into the header, then the private items enciphered under key (null:
    /// the default container key). 0xC0800012 when the MAC fails, else the first failure.
    virtual KvoStatus encode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// Deciphers the private items, checks the MAC (0xC080000E), clears 0x1000, sets up the
    /// volatile parameters.
    virtual KvoStatus decode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// Derives the container key from password (unless 0x4000) and encodes. Nothing when already
    /// enciphered.
    virtual KvoStatus paswEncode(const char* password, TCSBaseBuff* sblock);
    /// Checks the password (unless 0x4000) and decodes; 0xC080000A is reported as 0xC080001A;
    /// on success the password is remembered. A container already deciphered that is kept under
    /// a password (read, saved or changed with it) only checks it: 0, or 0xC0800018 for another.
    virtual KvoStatus paswDecode(const char* password, TCSBaseBuff* sblock);
    /// True when the header has no UID.
    virtual bool empty() const;
    /// target becomes a copy of this container through the native stream form.
    virtual KvoStatus duplicate(TCBaseUserKeysContext& target);
    /// Frees the default parameters, clears, destroys the lists and key.
    virtual ~TCBaseUserKeysContext();

    // ---- State.
    void clear();
    void clearKeyObjects();
    TCBaseUserKeysFileHeader& header() { return header_; }
    const TCBaseUserKeysFileHeader& header() const { return header_; }
    bool checkFlags(uint32_t bits) const { return (header_.flags & bits) == bits; }
    void setFlags(uint32_t bits, bool on);
    bool encoded() const { return checkFlags(KVO_CTX_ENCODED); }
    TCSBaseKey* getCtxKey() { return &key_; }
    const char* fileName() const { return name_.c_str(); }
    /// The name is kept whole.
    void setFileName(const char* name);
    /// The remembered password or PIN text (never null).
    const char* dp() const;
    bool shouldFree() const { return ownsObjects_; }
    bool modified() const { return modified_; }
    void setModified(bool on) { modified_ = on; }
    int32_t updateCount() const { return updateCount_; }

    TCBaseDomainPars* getDefSignPars() const { return signPars_; }
    /// Keeps a duplicate of pars (null: none); bit 0x0001 follows.
    void setDefSignPars(const TCBaseDomainPars* pars);
    TCBaseDomainPars* getDefEncodePars() const { return encodePars_; }
    /// Keeps a duplicate of pars (null: none); bit 0x0002 follows.
    void setDefEncodePars(const TCBaseDomainPars* pars);
    void freeSignPars();
    void freeEncodePars();
    /// The container's S-block, else the process default S-block while it holds data, else null.
    TCSBlock* getDefSblock();
    /// Copies the S-block (bytes, identifier, from-list flag); bit 0x0004 = not empty.
    void setDefSblock(const TCSBlock& sblock);
    /// Bits 0x0001 to 0x0200 from the container's content.
    void setupFlags();
    /// Signature size of the active sign key, else the new one, else the default parameters.
    int getDSSize(bool bytes) const;
    /// When the UID is 0 or force: the first 8 bytes of a fresh random key.
    KvoStatus initID(bool force);
    /// The UID, made first (initID, update) when 0.
    uint64_t getUID();

    /// The list of the item type (1 to 7), null for any other.
    TCSBaseKeysList* list(uint8_t type);
    const TCSBaseKeysList* list(uint8_t type) const;
    TCPrivateKey* actSignKey() const { return actSignKey_; }
    TCPrivateKey* actEncodeKey() const { return actEncodeKey_; }
    TCPrivateKey* newSignKey() const { return newSignKey_; }
    TCPrivateKey* newEncodeKey() const { return newEncodeKey_; }

    // ---- Loading and saving by name.
    /// A name is a file unless its first character is a registered device symbol.
    bool isFile() const;
    static bool isFileName(const char* name);
    KvoStatus load(const char* name, const char* password);
    KvoStatus save(const char* name, const char* password);
    /// Writes the container to the file or device name; a good save lets out the lines
    /// journalChange held, as they are in the file now (so do save, saveAs and update).
    KvoStatus doSave(const char* password, const char* name);
    /// Saves under the remembered password; with removeOld the old file goes after a good save
    /// to another file (decided by the files, not the names: another spelling of the file saved,
    /// or a link to it, is kept; a name differing only in letter case is another file where the
    /// file system tells case apart).
    KvoStatus saveAs(const char* name, bool removeOld);
    /// Saves when named, modified and outside brackets; "modified" is cleared only by a good save.
    /// Outside brackets and without a failure, the lines journalChange held go out.
    KvoStatus update();
    void beginUpdate() { ++updateCount_; }
    KvoStatus endUpdate(bool force);
    void cancelUpdate();
    /// Journals a line that says what a change of the container did (an item stored or deleted,
    /// keys made or put into force), code and printf text as BX_HLogFmtText. While an update
    /// bracket or a change that can be taken back (TCContainerUndo) is open, the line waits for
    /// the change to reach the container's file: it goes out when the outermost bracket has
    /// closed and nothing of the container is left unsaved, and never when the change is taken
    /// back or the container is cleared first; any good save (update, save, saveAs) lets out
    /// what was held until then. Outside both it goes out at once.
    void journalChange(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // ---- File back-end.
    /// What the container's file held when this container last read or wrote it: which file (its
    /// folder's identity and its name there, so every spelling of it is one) and a digest of its
    /// bytes. A save refuses to replace a file that no longer
    /// holds them (another program saved it since).
    struct FileStamp
    {
        static constexpr unsigned kDigestSize = 32;
        TCString path;
        uint8_t digest[kDigestSize] = {};
        bool known = false;
    };
    /// 0xC0800042 for an empty password.
    KvoStatus fileLoad(const char* path, const char* password);
    KvoStatus fileSave(const char* path, const char* password);
    /// 0xC080000F for a name that is not a file; a stream error e gives 0xC0400000 | (-e & 0xFFFFF).
    /// Reads and writes hold the folder's save lock (saves of one file run one at a time, across
    /// programs) and delete temporary copies of the file that unfinished saves left. A write over a
    /// file saved by another program since this container read or wrote it is refused with
    /// 0xC0B00FF2 (journalled, nothing written): the caller loads the container again and repeats
    /// the change. Files are written readable by their owner alone.
    KvoStatus readCtxData(const char* path, TCMemoryIOStream& stream);
    KvoStatus writeCtxData(const char* path, TCMemoryIOStream& stream);
    /// Loads a ".nctx" file under the given container key (no password); 0xC080000F otherwise.
    KvoStatus loadNP(const char* path, const TCSBaseBuff& key);

    // ---- Stream level.
    KvoStatus loadFromStream(TCMemoryIOStream& stream, const char* password);
    KvoStatus saveToStream(TCMemoryIOStream& stream, const char* password, bool native);
    /// Reads the stream as a PFX under the password: its certificates, requests and storage keys,
    /// and its private keys sorted into new, active and previous keys (parsePfxPrivateKeys). On
    /// success the container holds only what the PFX gave, keeps the PFX open and remembers the
    /// password; then loaded's status. On failure the container stays as it was and nothing stays
    /// open: the library's statuses mapped (0xC080001A for a wrong password), or the first
    /// failing list's status.
    KvoStatus loadAsPfx(TCMemoryIOStream& stream, const char* password);
    /// in/out keys: private keys of a PFX. A key with a request's identifier goes to the new keys;
    /// one with a certificate's identifier to the new or previous keys as the certificate is not
    /// yet valid or expired; either takes the object's public key (when that fails the key stays
    /// and the failure is journalled) and is marked for key agreement when the object is. When
    /// the object also carries a key-agreement public key, of the keys with its identifier the
    /// one whose public key is the object's is its key and another is the key-agreement key that
    /// shares the identifier: that one takes the carried public key, is marked for key agreement
    /// and goes where the object's key goes. A key marked for key agreement gets key-agreement
    /// parameters, which a PKCS#8 key does not keep. Of the keys of one role whose certificate is
    /// valid now, one is active: the latest to start, or, when a second signature key is valid,
    /// the one before it, the latest then being a due new key (for key agreement too beside a due
    /// signature key); the others are previous keys, newest first. What stays in keys goes to the
    /// previous keys.
    void parsePfxPrivateKeys(TCSBaseKeysList& keys);
    /// Makes the open PFX (under the password) when there is none and adds every item; with one
    /// open, gives it the password and adds the items not yet in it. Lists in the order 1, 2, 6,
    /// 3, 4, 7; the first failure is returned.
    KvoStatus createPfx(const char* password);
    /// createPfx, then the PFX's DER written to the stream: protected by the password, or, for an
    /// empty password, unprotected with a warning journalled. The PFX stays open. 0xC0800003 when
    /// the stream takes fewer bytes.
    KvoStatus saveAsPfx(TCMemoryIOStream& stream, const char* password);
    /// Closes an open PFX handle and unbinds the lists from it.
    void freeHPfx();
    void* hPfx() const { return hPfx_; }

    // ---- Passwords and keys.
    /// Derives key (the container key when null) from password (null or empty: the default
    /// container password). True when a key resulted.
    bool initCtxKey(const char* password, TCSBaseKey* key);
    /// The container key becomes a copy of key; bit 0x4000.
    void setCxtKey(const TCSBaseBuff& key);
    /// 0 when the header's key check is 0 or matches the key; else 0xC080000A.
    KvoStatus checkEncodeKey(const TCSBaseBuff& key) const;
    /// 0xC0800010 when no key, 0xC0800018 on a mismatch; else the key becomes the container key.
    KvoStatus checkPassword(const char* password);
    KvoStatus paswDecodeInt(const char* password, TCSBaseBuff* sblock);
    /// The MAC of the plain sections into mac (8 bytes); null on failure.
    uint8_t* makeHash(uint8_t* mac, TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// 0xC080000E when the recomputed MAC differs from the header's.
    KvoStatus checkHash(TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// A device PIN change for a device name; for a file a new container key, and the open PFX
    /// takes the new password (its refusal is returned and nothing changes). A file container
    /// kept under a password changes only from it (0xC080000A for another old password, an empty
    /// one included), whatever its kind.
    KvoStatus changePassword(const char* oldPassword, const char* newPassword, bool flag);
    void setupVolatileParams();
    void setupDefKeyParameters(TCSBaseKeysList& list);
    /// 0xC0800014 when the set's S-block cannot be found.
    KvoStatus setupKeyDomainParameters(TCBaseDomainPars* pars);

    // ---- Device back-end (object 0x309D).
    KvoStatus devLoad(const char* name, const char* pin);
    /// 0xC0800003 for a stream over 65535 bytes, before the device is touched; the old object is
    /// written back when the new one cannot be written.
    KvoStatus devSave(const char* name, const char* pin);
    KvoStatus devChangePin(const char* oldPin, const char* newPin, const char* name, bool flag);
    KvoStatus checkChangeDevPassword(const char* name, const char* newPin);

    // ---- Key life cycle, certificates and requests.
    /// Puts a client context's due new keys into force (the client library registers it); the
    /// status is what adding an own certificate returns.
    using TKvoNewKeysActivator = KvoStatus (*)(TKvo509Csp* csp);
    /// Registers the activator for every container of the process (null: none); returns the
    /// previous one. Set once at start, like the other process-wide hooks.
    static TKvoNewKeysActivator setNewKeysActivator(TKvoNewKeysActivator fn);

    /// out sign, ka: the list's first private key without / with the key-agreement bit (null when
    /// none); the walk stops at the first item that is not a private key. Returns the count.
    int findSignEncodeKeys(TCPrivateKey*& sign, TCPrivateKey*& ka, TCSBaseKeysList& list);
    /// bits: 0x20000 a sign key, 0x10000 a key-agreement key. True when an asked kind stands
    /// among the new keys or, unless onlyNew, among the active keys.
    bool alreadyGenerated(unsigned bits, bool onlyNew) const;
    /// A null or empty id, or the active sign key's, gives the active sign key; the active
    /// key-agreement key's gives it; else the first key with id in the previous, active and new
    /// lists. Null when none. The key stays the container's.
    TCPrivateKey* findPrivateKey(const ASN1_OCTET_STRING* id);
    /// As findPrivateKey with the two active keys' roles exchanged.
    TCPrivateKey* findPrivateEncodeKey(const TCIdentifier* id);
    /// Appends the upper-case hexadecimal identifiers of the new (bit 1), active (bit 2) and
    /// previous key-agreement (bit 4) keys to list; returns the list's count.
    int getPrivatesKeysIDList(TCStringList& list, unsigned bits);
    /// A new sign key from a copy of proto, else under pars, else the default signature
    /// parameters (then borrowed). 0xC0800016 when a new sign key exists; the generation's
    /// status (0xC0800005 without parameters); 0xC0800010 when no identifier can be made.
    KvoStatus generateNewSignKeys(const TCBaseDomainPars* pars, const TCPrivateKey* proto);
    /// A new key-agreement key from a copy of proto, else under pars, else the default
    /// key-agreement parameters, else the default signature parameters; without proto the
    /// parameters are borrowed unless ownPars. Codes as generateNewSignKeys.
    KvoStatus generateNewEncodeKeys(const TCBaseDomainPars* pars, const TCPrivateKey* proto, bool ownPars);
    /// For a key-agreement key (default: the new one) of key-agreement parameters: the sign
    /// key's identifier (default: the new sign key's), or a fresh one without a sign identifier.
    void fitEncodeKeyID(TCPrivateKey* ka, TCPrivateKey* sign);
    /// Moves the new keys of the kinds in bits (0x20000 sign, 0x10000 key agreement, 0 both) to
    /// the active list, retiring or deleting the old ones; the own request goes with the new sign
    /// key's role (the request stays in the list). 0xC0800019 without new keys. Not saved.
    KvoStatus actualizeDefNewKeys(unsigned bits);
    /// Moves an active key to the front of the previous key-agreement keys (at most two kept).
    /// 0 (also when a key with its identifier is there already); 0xC0800019 for a key that is
    /// not in the active list.
    KvoStatus pushPrevEncodeKey(TCPrivateKey* key);
    /// Retires the active key-agreement key that shares the sign key's identifier and drops the
    /// default key-agreement parameters; then update's status.
    KvoStatus archOldEncodeKeys();
    /// Clears each key role that refers to item.
    void checkPKeyDeletion(const TCSBaseBuff* item);
    /// Deletes the key (two keys of one identifier in one list) with id from the new, active or
    /// previous list, then its request or else its certificate. 0xC0800019 when no key has id;
    /// else the request's or certificate's deletion status (0 when the key had neither).
    KvoStatus deleteAllKeyData(const TCIdentifier& id);
    /// addCertificate with the certificate's DER; 0xC080000C when it cannot be encoded.
    KvoStatus addCertificate(const TKvo509* cert);
    /// Adds (or replaces by key identifier) a certificate; a root CA becomes the root when none
    /// is known. One change: the container is saved once when it is done (outside a caller's
    /// bracket), and when the activation or that save fails everything it did is taken back.
    /// 0xC080000D when the DER does not decode; else checkSelfCertificateRegistered's status, or
    /// the save's failure.
    KvoStatus addCertificate(const void* der, int n);
    /// Makes a certificate of the container's keys an own certificate, deletes the request it
    /// answers and lets the client context put due keys into force (its status; 0 without a
    /// context or activator, or when cert is not in the list).
    KvoStatus checkSelfCertificateRegistered(TCSBaseBuff* cert);
    /// 0xC0800019 when no certificate has id; else deleted and journalled (0x40800002), 0.
    KvoStatus deleteCertificate(const TCIdentifier& id);
    KvoStatus delCertificate(const __Kvo_CDSTUBigNum* num);
    /// Stores the request as a request context (replacing one of its key identifier when
    /// replace), journals it (0x40800003), then update's status. 0xC080000C when it cannot be
    /// encoded.
    KvoStatus addRequest(const TKvo509Req* request, bool replace);
    /// The same for DER of objectClass 3 (PKCS#10 request) or 8 (signed request). For class 3
    /// bytes that are not one whole PKCS#10 request are refused with 0xC080000D, nothing stored.
    KvoStatus addRequest(const void* der, int n, int objectClass, bool replace);
    /// The item at index becomes the own request when request is the new sign key's; journals.
    void checkRequestIsSelf(const TKvo509Req* request, int index);
    /// 0xC0800019 when no request has id; else deleted, journalled unless quiet (0x40800004),
    /// then update's status.
    KvoStatus delRequestInt(const TCIdentifier& id, bool quiet);
    KvoStatus delRequest(const __Kvo_CDSTUBigNum* num);
    /// Fills the unknown own-object pointers from the keys' identifiers and the root CA.
    void setupSelfBuffs();
    /// The root, own active and new certificates and own request (items of the lists), looked
    /// up first when unknown; null when none.
    TCX509ObjBuffer* getRootCrtBuff();
    TCX509ObjBuffer* getSelfActCrtBuff();
    TCX509ObjBuffer* getSelfNewCrtBuff();
    TCX509ObjBuffer* getSelfReqBuff();
    /// The context becomes csp (not owned) and the own objects are bound to it.
    void setCSP(TKvo509Csp* csp);
    TKvo509Csp* getCSP() const { return csp_; }
    /// The certificate with the identifier (or the key's), owned by the container; null when none.
    TKvo509* findCert(const TCIdentifier& id);
    TKvo509* findCert(const TCPrivateKey* key);
    /// The object of the request (request true) or certificate item with id, or null.
    TKvo509Base* findCertReq(const TCIdentifier& id, bool request);
    /// The certificate item of the certificate's issuer key identifier, or null.
    TCX509ObjBuffer* findIssuer(const TKvo509* cert);
    /// The request whose identifier is the hexadecimal text, or null.
    TKvo509Req* getReq(const char* text);
    /// -1 when no request has the identifier text; 8 for a signed request, else 3.
    int getRequestClass(const char* text);
    /// The request item of the new key-agreement key; null without it, or when skipShared and
    /// it shares the new sign key's identifier.
    TCX509ObjBuffer* findEncodeReqBuff(bool skipShared);
    /// The certificate item of the new or active key-agreement key, as findEncodeReqBuff.
    TCX509ObjBuffer* findEncodeCertBuff(bool isNew, bool skipShared);
    /// For new keys the key-agreement request when there is one; else the certificate.
    TKvo509Base* findEncodeKeyX509Object(bool isNew, bool skipShared);
    /// The key's certificate, else its request, else null.
    TKvo509Base* findRelatedPKIObject(const TCPrivateKey* key);

private:
    friend class TCContainerUndo;

    TCPrivateKey* findKeyByRoles(const TCIdentifier& id, TCPrivateKey* first, TCPrivateKey* second);
    /// Clears each key role, own-object pointer and remembered S-block that refers to item. Every
    /// list of the container calls it for each item it frees, whoever frees it.
    void forgetObject(const TCSBaseBuff* item);
    TCX509ObjBuffer* reqItemByHex(const char* text);

private:
    void rememberPassword(const char* text);
    /// True when password (null: empty) is the remembered one.
    bool isHeldPassword(const char* password) const;
    KvoStatus readSections(KvoReadFn read, void* user);
    /// The open PFX (when there is one) takes the password; the library's status mapped.
    KvoStatus setPfxPassword(const char* password);
    KvoStatus cipherItems(TCSBaseBuff* key, TCSBaseBuff* sblock, bool encrypt);
    // Frees a parameter set the container no longer holds, or hands it to the open change that may
    // yet give it back.
    void releasePars(TCBaseDomainPars* pars);
    // The held lines of journalChange: out in the order they were made, or dropped from a mark
    // (the count of lines held before a change began) on.
    void releaseHeldLines();
    void dropHeldLines(uint64_t mark);
    // Nothing is left for a save to write: the container has no name or no unsaved change.
    bool nothingToSave() const { return name_.length() == 0 || !modified_; }

    TCBaseDomainPars* signPars_ = nullptr;
    TCBaseDomainPars* encodePars_ = nullptr;
    TCSBlock sblock_;
    TCBaseUserKeysFileHeader header_;
    TCString name_;
    TCDynBuff password_; // NUL-terminated; a heap block wiped on release
    TCSBaseKey key_;
    TCSBaseBuff* lastSblock_ = nullptr;
    TKvo509Csp* csp_ = nullptr;
    TCX509ObjBuffer* rootCert_ = nullptr;
    TCX509ObjBuffer* selfActCert_ = nullptr;
    TCX509ObjBuffer* selfNewCert_ = nullptr;
    TCX509ObjBuffer* selfReq_ = nullptr;
    bool ownsObjects_;
    void* hPfx_ = nullptr;
    TCSBaseKeysList newKeys_;
    TCSBaseKeysList keys_;
    TCSBaseKeysList storageKeys_;
    TCSBaseKeysList requests_;
    TCSBaseKeysList certs_;
    TCSBaseKeysList sblocks_;
    TCSBaseKeysList prevKeys_;
    TCPrivateKey* actSignKey_ = nullptr;
    TCPrivateKey* actEncodeKey_ = nullptr;
    TCPrivateKey* newSignKey_ = nullptr;
    TCPrivateKey* newEncodeKey_ = nullptr;
    int32_t updateCount_ = 0;
    bool modified_ = false;
    // The remembered password is the one the container was read, saved or changed with (not the
    // default text clear leaves): password checks compare with it.
    bool passwordHeld_ = false;
    FileStamp fileStamp_;
    // The innermost change under way that can be taken back (TCContainerUndo), or null.
    TCContainerUndo* undo_ = nullptr;
    // Lines of changes not yet in the container's file, each numbered by the count of lines held
    // before it.
    struct HeldLine
    {
        uint64_t number;
        int code;
        TCString text;
    };
    std::vector<HeldLine> heldLines_;
    uint64_t linesHeld_ = 0;
};

/// The process-wide container pointer kept for clients; the library does not use it.
PKICORE_API TCBaseUserKeysContext* getDefKeyCtx();
PKICORE_API void setDefKeyCtx(TCBaseUserKeysContext* ctx);
