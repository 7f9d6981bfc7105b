// DSTU 4145 domain parameters over GF(2^m): a standard curve or explicit curve fields, the S-block
// and the byte order, with their provider record, crypto-library forms, key pairs and key agreement.
#pragma once

#include <cstdint>

#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCSBaseKey.h>

struct DSTU_KEYS;
struct DSTU_ECBINARY;

/// DSTU 4145 parameters. An empty set has class 0 and m 0. Used by one thread at a time.
class PKICORE_API TCDSTUDomainPars : public TCBaseDomainPars
{
public:
    TCDSTUDomainPars();
    ~TCDSTUDomainPars() override;

    /// Word and curve fields cleared; the S-block is kept.
    void clear() override;
    bool empty() const override;
    /// The base word change, then the standard curve looked up (0xC0800004 when a named curve
    /// has no standard record).
    KvoStatus setAlgID(uint16_t word) override;
    void copyTo(TCBaseDomainPars& other) const override;
    /// S-block, the explicit fields (0x410), the base point (0x20), then the curve lookup.
    KvoStatus readParams(KvoReadFn read, void* user) override;
    /// 0xC0800003 also for b, n or the base point of more than 255 bytes (one size byte each).
    KvoStatus write(KvoWriteFn write, void* user) override;
    TCBaseDomainPars* duplicate() const override;
    /// A key pair: key gets the private number, pub (when given) the public point (x, then y when
    /// kept). Little-endian sets reverse both. Provider statuses pass through.
    KvoStatus generate(TCSBaseBuff* key, TCSBaseBuff* pub) override;
    bool asymmetrical() const override { return true; }
    /// The key's DSTU 4145 record (made when missing) gets parameters, format, and the given key
    /// bytes. 0xC0800004 when a named curve has no object.
    KvoStatus initEVP_PKEY(EVP_PKEY* pkey, const TCSBaseBuff* pub, const TCSBaseBuff* priv) const override;
    int getEVP_PKEY_type() const override;
    int getEVP_PKEY_save_type() const override;
    int getDSSize() const override;
    /// get with the base point packed; the curve word = algFlags.
    KvoStatus getDSTUAPIParams(__Kvo_CDSTUDomainParamsSB* record) const override;
    /// Only DSTU 4145 keys (else 0xC0800017).
    KvoStatus fromEVP_PKEY(const EVP_PKEY* pkey) override;
    /// 0xC080000D when the identifier does not decode.
    KvoStatus fromX509_ALGOR(const X509_ALGOR* algor) override;
    /// The 32-byte key-agreement secret of priv and the peer's compressed public point into out.
    /// 0xC0800017 unless this is a key-agreement set; provider statuses pass through.
    virtual KvoStatus makeEncodeKey(const TCSBaseBuff* priv, const TCSBaseBuff* peerPub,
                                    TCSBaseBuff* out) const;

    bool isDH() const { return (word_ & 0x480) == 0x480; }
    bool isNamedCurve() const { return (word_ & 0x410) != 0x410; }
    bool haseBasePoint() const { return (word_ & KVO_ALG_BASE_POINT) != 0; }
    /// For a named curve: the standard record of the curve number (0xC0800004 when none).
    KvoStatus initStdCurve();
    /// Fills the 1184-byte record (zeroed first); packBasePoint brings the base point into its
    /// packed form. 0xC0800004 without a standard curve; provider statuses mapped.
    KvoStatus get(__Kvo_CDSTUDomainParamsSB* record, bool packBasePoint) const;
    /// Takes a record (see the class description). 0xC0800005 for an explicit curve without one.
    KvoStatus set(uint16_t word, const __Kvo_CDSTUDomainParamsSB* record);
    /// Takes the parameters of a crypto-library record; byte order as the set's word says.
    /// 0xC080000D for malformed explicit fields, 0xC0800004 for an unknown named curve.
    KvoStatus fromDSTU_KEYS(const DSTU_KEYS* keys);
    KvoStatus DSTU_ECBINARY_set_pars(DSTU_ECBINARY* ec) const;
    KvoStatus DSTU_ECBINARY_assign_pars(DSTU_ECBINARY** ec) const;
    /// Replaces the record's parameter choice, S-block and format.
    KvoStatus DSTU_KEYS_assign_pars(DSTU_KEYS* keys) const;

    uint16_t m, k1, k2, k3, a;
    TCSBaseKey b;
    TCSBaseKey n;
    TCSBaseKey basePoint;
    /// The standard record of a named curve (owned by the forwarding library), null otherwise.
    const __Kvo_CDSTUDomainParams* stdCurve;
};
