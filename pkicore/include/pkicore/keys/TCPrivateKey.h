// The private-key item of key containers: key bytes with own or borrowed domain parameters, a
// public key, an identifier and two values for the caller; stream form, encipherment, key files.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/dstu_records.h>
#include <pkicore/objects/TCIdentifier.h>

class TVmEvpKey;

/// Flag bits of a private key.
constexpr uint8_t KVO_PKEY_PARAMS = 0x01;
constexpr uint8_t KVO_PKEY_ID = 0x02;
constexpr uint8_t KVO_PKEY_PUBLIC = 0x04;
constexpr uint8_t KVO_PKEY_KEY_AGREEMENT = 0x08;
constexpr uint8_t KVO_PKEY_PRIMARY = 0x10;
constexpr uint8_t KVO_PKEY_TRAILER = 0x40;

/// A private key. Key bytes, public key and identifier are wiped when released. One thread at a time.
class PKICORE_API TCPrivateKey : public TCSBaseKey
{
public:
    /// An empty key with new parameters of kind (0x180, 0x400; 0: none).
    explicit TCPrivateKey(unsigned kind = 0);
    TCPrivateKey(const TCPrivateKey& other);
    TCPrivateKey& operator=(const TCPrivateKey& other);
    ~TCPrivateKey() override;

    void clear() override;
    /// Flag byte, key bytes, then what the flags announce. 0xC0800002 on a short or malformed
    /// read; the key is then cleared.
    KvoStatus read(KvoReadFn read, void* user) override;
    /// setupFlags, then the stream form. 0xC0800003 on a short write.
    KvoStatus write(KvoWriteFn write, void* user) override;
    /// Bytes, flags and marker; from another private key also its parameters, public key,
    /// identifier, type and extra (not the PKCS#12 handle).
    KvoStatus copy(const TCSBaseBuff& other) override;
    /// Identifiers compared; when equal, the difference of the algorithm flags.
    int compare(const TCSBaseBuff& other) const override;
    /// Enciphers the key bytes and, for a key-agreement key with own parameters, their S-block.
    KvoStatus encode(TCSBaseBuff* key, TCSBaseBuff* sblock) override;
    /// Reverses encode; nothing for a key that is not enciphered.
    KvoStatus decode(TCSBaseBuff* key, TCSBaseBuff* sblock) override;
    uint32_t algIDFlags() const override;
    TCIdentifier* getID() override { return &id_; }
    void* hPfx() const override { return hPfx_; }
    void setHPfx(void* h) override { hPfx_ = h; }

    /// Frees parameters and public key.
    virtual void shutDown();
    /// The public key; with create an empty one is made when there is none.
    virtual TCSBaseKey* getPublicKey(bool create);
    /// Unless already enciphered: *crc (when given) continued over the plain bytes, then encode.
    virtual KvoStatus encodeKeys(TCSBaseBuff* key, TCSBaseBuff* sblock, uint32_t* crc);
    /// When enciphered: decode, then *crc (when given) continued over the plain bytes.
    virtual KvoStatus decodeKeys(TCSBaseBuff* key, TCSBaseBuff* sblock, uint32_t* crc);
    /// New key bytes (and public key) under pars (set as own, borrowed as given) or the own
    /// parameters. 0xC0800005 without parameters; the parameters' status otherwise.
    virtual KvoStatus generate(const TCBaseDomainPars* pars, bool borrowed);
    virtual int getDSSize() const;
    /// Writes the stream form to the file, replacing it whole or not at all. 0xC0800013 when it
    /// cannot be written, else the write's status.
    virtual KvoStatus saveToile(const char* path);
    /// Reads the stream form from the file. 0xC0800013 when it cannot be opened or read (anything but
    /// a regular file is refused at once).
    virtual KvoStatus loadFromFile(const char* path);
    /// The 32-byte key-agreement secret with the peer's public key. 0xC0800017 unless this is a
    /// DSTU 4145 key-agreement key.
    virtual KvoStatus makeEncodeKey(const TCSBaseBuff* peerPub, TCSBaseBuff* out);
    /// Fills the 2473-byte key record (zeroed first). 0xC0800005 without parameters.
    virtual KvoStatus getAPIKeys(__Kvo_CDSTUDomainKey* record);
    /// Parameters and private key of a DSTU 4145 key object. 0xC0800017 for another type.
    virtual KvoStatus fromEVP_PKEY(const EVP_PKEY* pkey);

    TCBaseDomainPars* getDomainPars() const { return pars_; }
    /// Frees the own parameters; a given set is duplicated with the borrowed flag as asked.
    KvoStatus setDomainPars(const TCBaseDomainPars* pars, bool borrowed);
    void freeDomainPars();
    void freePublicKey();
    /// True when kind is the present parameters' class; else new parameters of kind 0x180 (with
    /// that word) or 0x400 (true), other kinds false.
    bool createDomainPars(unsigned kind);
    uint16_t getAlgID() const;
    const uint8_t* getSBlock() const;
    uint16_t getType() const { return type_; }
    void setType(uint16_t t) { type_ = t; }
    uint32_t getExtra() const { return extra_; }
    void setExtra(uint32_t e) { extra_ = e; }
    /// A copy of key replaces the public key (null removes it); 0x04 is left as it is.
    void setPublicKey(const TCSBaseBuff* key);
    /// The bytes become the public key; sets 0x04.
    KvoStatus setPublicKey(const void* data, int n);
    /// The public key of a DSTU 4145 key object. 0xC0800005 when there is none.
    KvoStatus pubKeyFromX509Base(TVmEvpKey& evpKey);
    /// The identifier (kept when set): GOST 34.311 hash of pub, the own public key or the key
    /// bytes. False when there is no source or the hash fails.
    bool initID(const TCSBaseBuff* pub);
    /// A random symmetric key when the key is empty (or force); an empty identifier becomes the
    /// key's MAC identifier. The generator's status.
    KvoStatus gostGenerate(bool force);
    /// Recomputes the flags the stream form depends on.
    void setupFlags();

private:
    TCBaseDomainPars* pars_;
    TCSBaseKey* pub_;
    uint16_t type_;
    uint32_t extra_;
    void* hPfx_;
    TCIdentifier id_;
};
