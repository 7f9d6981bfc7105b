// Algorithm domain parameters of keys: the base set (algorithm word, S-block; also the parameters
// of GOST 28147 keys), RSA parameters, and the creation and reading of a set from its stream form.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <pkicore/export.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/dstu_records.h>
#include <pkicore/objects/key_types.h>

/// Bits of the algorithm word.
constexpr uint16_t KVO_ALG_CURVE_MASK = 0x000F;
constexpr uint16_t KVO_ALG_EXPLICIT = 0x0010;
constexpr uint16_t KVO_ALG_BASE_POINT = 0x0020;
constexpr uint16_t KVO_ALG_FULL_POINT = 0x0040;
constexpr uint16_t KVO_ALG_KEY_AGREEMENT = 0x0080;
constexpr uint16_t KVO_ALG_CLASS_MASK = 0x0F00;
constexpr uint16_t KVO_ALG_GOST = 0x0100;
constexpr uint16_t KVO_ALG_GOST_KIND = 0x0180;
constexpr uint16_t KVO_ALG_DSTU = 0x0400;
constexpr uint16_t KVO_ALG_RSA = 0x0800;
constexpr uint16_t KVO_ALG_SBLOCK = 0x1000;
constexpr uint16_t KVO_ALG_LITTLE_ENDIAN = 0x2000;
constexpr uint16_t KVO_ALG_FLAGS_MASK = 0x0FFF;

/// A parameter set: borrowed flag, algorithm word and S-block. Used by one thread at a time.
class PKICORE_API TCBaseDomainPars
{
public:
    TCBaseDomainPars();
    TCBaseDomainPars(const TCBaseDomainPars&) = delete;
    TCBaseDomainPars& operator=(const TCBaseDomainPars&) = delete;

    virtual ~TCBaseDomainPars();
    virtual void clear();
    virtual bool empty() const;
    /// The word becomes word with the current bits 0xF000 kept. 0, or the curve lookup's status.
    virtual KvoStatus setAlgID(uint16_t word);
    /// Borrowed flag, word and S-block (and the fields of a set of the same class) into other.
    virtual void copyTo(TCBaseDomainPars& other) const;
    /// 16-bit word, then readParams. 0xC0800002 on a short read.
    virtual KvoStatus read(KvoReadFn read, void* user);
    /// The rest of the stream form after the word.
    virtual KvoStatus readParams(KvoReadFn read, void* user);
    /// The stream form (a null write means writeFileCbk over the file handle in user).
    /// 0xC0800003 on a short write, a value the form cannot carry, or a word whose class would not
    /// read back as this kind of set (class 0 among them): nothing is written then.
    virtual KvoStatus write(KvoWriteFn write, void* user);
    /// A new set of the same class with the same content; the caller deletes it. Null on failure.
    virtual TCBaseDomainPars* duplicate() const;
    /// A random symmetric key into key (pub unused).
    virtual KvoStatus generate(TCSBaseBuff* key, TCSBaseBuff* pub);
    virtual bool asymmetrical() const;
    /// Puts the parameters and the given key bytes into pkey. 0xC0800017 for a set without a key type.
    virtual KvoStatus initEVP_PKEY(EVP_PKEY* pkey, const TCSBaseBuff* pub, const TCSBaseBuff* priv) const;
    /// Key type and save type, as system object numbers (0: none).
    virtual int getEVP_PKEY_type() const;
    virtual int getEVP_PKEY_save_type() const;
    /// Signature length in bits (0: none).
    virtual int getDSSize() const;
    /// 0xC080000F: only DSTU 4145 sets have provider parameters.
    virtual KvoStatus getDSTUAPIParams(__Kvo_CDSTUDomainParamsSB* record) const;
    /// 0xC0800017 here.
    virtual KvoStatus fromEVP_PKEY(const EVP_PKEY* pkey);
    virtual KvoStatus fromX509_ALGOR(const X509_ALGOR* algor);

    uint16_t algWord() const { return word_; }
    uint16_t algFlags() const { return word_ & KVO_ALG_FLAGS_MASK; }
    uint16_t getAlgID() const { return word_ & KVO_ALG_CLASS_MASK; }
    bool isEncodeAlg() const { return (word_ & KVO_ALG_KEY_AGREEMENT) != 0; }
    bool checkFlags(uint16_t bits) const { return (word_ & bits) == bits; }
    void setFlags(uint16_t bits, bool on);
    /// Sets the whole word as read from a stream.
    void setAlgWord(uint16_t word) { word_ = word; }
    bool borrowed() const { return (borrowed_ & 0xFF) != 0; }
    void setBorrowed(bool on) { borrowed_ = on ? 1 : 0; }

    /// The unpacked 128-entry S-block, null when the S-block is empty.
    const uint8_t* getSblock() const;
    TCSBlock& sblock() { return sblock_; }
    const TCSBlock& sblock() const { return sblock_; }
    /// Packs 128 entries into the S-block and sets 0x1000; null empties the S-block and clears
    /// 0x1000. 0xC0800005 (nothing changed) when an entry is above 15.
    KvoStatus setSBlock(const void* unpacked);
    /// Copies an S-block; its marker records borrowed; a non-empty, not borrowed one sets 0x1000.
    void setSBlock(const TCSBlock& sblock, bool borrowed);
    void setLittleEndianMode(bool on) { setFlags(KVO_ALG_LITTLE_ENDIAN, on); }
    bool isLittleEndianPars() const { return (word_ & KVO_ALG_LITTLE_ENDIAN) != 0; }

protected:
    uint16_t borrowed_;
    uint16_t word_;
    mutable TCSBlock sblock_;
};

/// RSA parameters: key length in bits (a new set: word 0x801, 256 bits).
class PKICORE_API TCRSAPars : public TCBaseDomainPars
{
public:
    TCRSAPars();
    TCRSAPars(uint16_t bits, uint16_t word);

    void clear() override;
    void copyTo(TCBaseDomainPars& other) const override;
    KvoStatus readParams(KvoReadFn read, void* user) override;
    KvoStatus write(KvoWriteFn write, void* user) override;
    TCBaseDomainPars* duplicate() const override;
    /// A key pair of the set's length (public exponent 65537): priv gets the private key's DER,
    /// pub (when given) the public key's. 0xC0800010 when generation fails.
    KvoStatus generate(TCSBaseBuff* priv, TCSBaseBuff* pub) override;
    bool asymmetrical() const override { return true; }
    /// Decodes priv (or, without it, pub) into pkey. 0xC080000D when it does not decode.
    KvoStatus initEVP_PKEY(EVP_PKEY* pkey, const TCSBaseBuff* pub, const TCSBaseBuff* priv) const override;
    int getEVP_PKEY_type() const override;
    int getEVP_PKEY_save_type() const override;
    int getDSSize() const override { return bits_ / 8; }

    uint16_t keyBits() const { return bits_; }
    void setKeyBits(uint16_t bits) { bits_ = bits; }

private:
    uint16_t bits_;
};

extern "C" {

/// A new empty set: 0x180 base (GOST 28147), 0x400 DSTU 4145, 0x800 RSA; null for any other kind.
/// The caller deletes it.
PKICORE_API TCBaseDomainPars* createDomainPars(unsigned kind);
/// Reads a set from its stream form (a null read means readFileCbk over the file handle in user).
/// Class 0x100 gives the base set. Null on a short read, an unknown class or malformed content.
PKICORE_API TCBaseDomainPars* readDomainPars(KvoReadFn read, void* user);
}
