// DSTU 4145 domain parameters: stream form, the provider record, standard curves, key pairs and the
// key-agreement secret; the record's own helpers.
#include <pkicore/keys/TCDSTUDomainPars.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include <baselib/byte_order.h>
#include <baselib/file_handles.h>
#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/TCNSDstuDH.h>
#include <pkicore/keys/dstu_support.h>
#include <platform/secure_zero.h>

#include "keys_impl.h"

using kvo::keys::readU16;
using kvo::keys::writeU16;

namespace {

// One size byte precedes each of b, n and the base point in the stream form.
constexpr int kMaxItemBytes = 255;
// Size of the agreed secret: makeEncodeKey hands the provider a stack buffer of this many bytes,
// so it must cover all that getEncodeKey writes.
constexpr int kSharedKeySize = 32;

// The record's numbers are byte arrays in little-endian order whatever the host uses: a degree of
// 257 is held as 01 01 00 00. Read and write them through getU32 and putU32, not by a cast.
uint32_t getU32(const uint8_t* p)
{
    return kvo::bytes::loadLe32(p);
}

void putU32(uint8_t* p, uint32_t v)
{
    kvo::bytes::storeLe32(p, v);
}

int signBitsOf(unsigned m)
{
    // The degree is rounded up to whole bytes and doubled: m = 257 gives (257 + 7) / 8 = 33 bytes,
    // 264 bits, and so 528.
    return static_cast<int>(2 * ((m + 7) / 8 * 8));
}

// A key item's bytes, reversed in place.
void reverseItem(TCSBaseBuff& item)
{
    if (item.getSize() > 1) {
        ecReverceArray(item.buffPtr(), item.buffPtr(), item.getSize());
    }
}

// A private number record that wipes itself.
struct SecretNum
{
    __Kvo_CDSTUBigNum n{};
    ~SecretNum() { kvo::platform::secureZero(&n, sizeof n); }
};

// The item's bytes as a number record, reversed for little-endian sets.
void itemToNum(const TCSBaseBuff& item, __Kvo_CDSTUBigNum* num, bool reverse)
{
    Kvo_BNSet(num, item.buffPtr(), item.getSize(), reverse ? 1 : 0);
}

} // namespace

// ---- the record ----

void __Kvo_CDSTUDomainParamsSB::clear()
{
    // All zeros is the state the other helpers read as absent: haseParams sees m as 0, haseSBlock
    // sees no block, and a zero curve word makes set() fall back on its word argument.
    std::memset(this, 0, sizeof *this);
}

bool __Kvo_CDSTUDomainParamsSB::haseParams() const
{
    return getU32(params.m) != 0;
}

bool __Kvo_CDSTUDomainParamsSB::haseSBlock() const
{
    // The first byte alone serves as the marker, so a record fresh from clear() counts as having
    // no block.
    return sblock[0] != 0;
}

uint32_t __Kvo_CDSTUDomainParamsSB::getCurveFlags() const
{
    return getU32(curveFlags);
}

void __Kvo_CDSTUDomainParamsSB::setCurveFlags(uint32_t v)
{
    putU32(curveFlags, v);
}

__Kvo_CDSTUDomainParamsSB& __Kvo_CDSTUDomainParamsSB::operator=(const __Kvo_CDSTUDomainParams& other)
{
    // Only the parameters are replaced; the S block and the curve word of this record stay.
    // memmove allows the source to be this record's own params.
    std::memmove(&params, &other, sizeof params);
    return *this;
}

// ---- TCDSTUDomainPars ----

TCDSTUDomainPars::TCDSTUDomainPars() : m(0), k1(0), k2(0), k3(0), a(0), stdCurve(nullptr) {}

TCDSTUDomainPars::~TCDSTUDomainPars() = default;

void TCDSTUDomainPars::clear()
{
    word_ = 0;
    m = k1 = k2 = k3 = a = 0;
    b.clear();
    n.clear();
    basePoint.clear();
    stdCurve = nullptr;
}

bool TCDSTUDomainPars::empty() const
{
    // Both are tested because a named set can have m at 0, its numbers coming from stdCurve.
    return getAlgID() == 0 && m == 0;
}

KvoStatus TCDSTUDomainPars::setAlgID(uint16_t word)
{
    TCBaseDomainPars::setAlgID(word);
    // stdCurve is derived from the word, so it is looked up again whenever the word changes; an
    // unknown curve number is reported here, with the new word already handed to the base class.
    return initStdCurve();
}

void TCDSTUDomainPars::copyTo(TCBaseDomainPars& other) const
{
    // The base part is copied for any target; the curve fields follow only if the target is a DSTU
    // set too.
    TCBaseDomainPars::copyTo(other);
    auto* d = dynamic_cast<TCDSTUDomainPars*>(&other);
    if (d == nullptr || d == this) {
        return;
    }
    d->m = m;
    d->k1 = k1;
    d->k2 = k2;
    d->k3 = k3;
    d->a = a;
    d->b.copy(b);
    d->n.copy(n);
    d->basePoint.copy(basePoint);
    // The pointer is shared, not cloned: it refers to a curve entry that no set here frees.
    d->stdCurve = stdCurve;
}

KvoStatus TCDSTUDomainPars::readParams(KvoReadFn read, void* user)
{
    if (read == nullptr) {
        read = &readFileCbk;
    }
    // The base part has to come first, since it brings the word that tells whether explicit
    // numbers and a base point follow in the stream.
    KvoStatus st = TCBaseDomainPars::readParams(read, user);
    if (st != 0) {
        return st;
    }
    if (!isNamedCurve()) {
        uint16_t v[5];
        for (uint16_t& x : v) {
            if (!readU16(read, user, x)) {
                return KVO_E_READ;
            }
        }
        m = v[0];
        k1 = v[1];
        k2 = v[2];
        k3 = v[3];
        a = v[4];
        b.clear();
        n.clear();
        if (b.read(read, user) != 0 || n.read(read, user) != 0) {
            return KVO_E_READ;
        }
    }
    if (haseBasePoint()) {
        basePoint.clear();
        if (basePoint.read(read, user) != 0) {
            return KVO_E_READ;
        }
    }
    // Done last, when the word is known; a stream naming an unknown curve fails here even though
    // every read succeeded.
    return initStdCurve();
}

KvoStatus TCDSTUDomainPars::write(KvoWriteFn write, void* user)
{
    if (write == nullptr) {
        write = &writeFileCbk;
    }
    const bool explicitCurve = !isNamedCurve();
    // Each item has one size byte here: a longer one cannot be carried, and nothing is written.
    if ((explicitCurve && (b.getSize() > kMaxItemBytes || n.getSize() > kMaxItemBytes)) ||
        (haseBasePoint() && basePoint.getSize() > kMaxItemBytes)) {
        return KVO_E_WRITE;
    }
    KvoStatus st = TCBaseDomainPars::write(write, user);
    if (st != 0) {
        return st;
    }
    if (explicitCurve) {
        // The order m, k1, k2, k3, a, then b, n and the optional base point is the stream format,
        // and readParams takes them in the same order. Change both together.
        for (uint16_t x : {m, k1, k2, k3, a}) {
            if (!writeU16(write, user, x)) {
                return KVO_E_WRITE;
            }
        }
        if (b.write(write, user) != 0 || n.write(write, user) != 0) {
            return KVO_E_WRITE;
        }
    }
    if (haseBasePoint() && basePoint.write(write, user) != 0) {
        return KVO_E_WRITE;
    }
    return 0;
}

TCBaseDomainPars* TCDSTUDomainPars::duplicate() const
{
    // The caller owns the copy and gets null if the object cannot be allocated.
    auto* copy = new (std::nothrow) TCDSTUDomainPars();
    if (copy != nullptr) {
        copyTo(*copy);
    }
    return copy;
}

int TCDSTUDomainPars::getEVP_PKEY_type() const
{
    return (word_ & KVO_ALG_DSTU) != 0 ? 1017 : 0;
}

int TCDSTUDomainPars::getEVP_PKEY_save_type() const
{
    if ((word_ & KVO_ALG_DSTU) == 0) {
        return 0;
    }
    // Unlike getEVP_PKEY_type, the saved type depends on byte order: 1017 for a little-endian set,
    // 1018 for the others.
    return isLittleEndianPars() ? 1017 : 1018;
}

KvoStatus TCDSTUDomainPars::initStdCurve()
{
    if (!isNamedCurve()) {
        // An explicit set has no standard curve, and that is a success; a pointer left from an
        // earlier named word must not survive.
        stdCurve = nullptr;
        return 0;
    }
    // The curve number with class and key-agreement bit: a set that keeps its own base point is
    // still the same standard curve.
    stdCurve = getNamedCurveParams(getAlgID() | (word_ & (KVO_ALG_CURVE_MASK | KVO_ALG_KEY_AGREEMENT)));
    return stdCurve != nullptr ? 0 : KVO_E_BAD_NAMED_CURVE;
}

// Fills the record in one of three ways: from the set's own numbers, from a standard curve with
// the set's own base point, or from a standard curve as it is. The S block is copied in each case,
// and the signature size is computed at the end from the degree that was really used. A failure
// can leave the record partly filled.
KvoStatus TCDSTUDomainPars::get(__Kvo_CDSTUDomainParamsSB* record, bool packBasePoint) const
{
    if (record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    record->clear();
    if (const uint8_t* sb = getSblock(); sb != nullptr) {
        std::memcpy(record->sblock, sb, sizeof record->sblock);
    }
    __Kvo_CDSTUDomainParams& p = record->params;
    unsigned fieldDegree = m;
    if (!isNamedCurve()) {
        putU32(p.m, m);
        putU32(p.k1, k1);
        putU32(p.k2, k2);
        putU32(p.k3, k3);
        putU32(p.a, a);
        itemToNum(b, &p.b, false);
        itemToNum(n, &p.n, false);
        baseKeyToDSTUPoint(&basePoint, &p.p, checkFlags(KVO_ALG_FULL_POINT) ? 0 : 1);
    } else if (haseBasePoint()) {
        const KvoStatus st = dstuCSPMapError(Kvo_DSTUGetStdCurve(word_ & KVO_ALG_CURVE_MASK, &p));
        if (st != 0) {
            return st;
        }
        // The provider filled in the curve's standard point; it is wiped whole so that no
        // coordinate of it mixes with the set's own point.
        std::memset(&p.p, 0, sizeof p.p);
        baseKeyToDSTUPoint(&basePoint, &p.p, checkFlags(KVO_ALG_FULL_POINT) ? 0 : 1);
        // The degree is taken from the record, as the member m is not filled from the curve for a
        // named set.
        fieldDegree = getU32(p.m);
    } else {
        const __Kvo_CDSTUDomainParams* curve = stdCurve;
        if (curve == nullptr) {
            curve = getNamedCurveParams(getAlgID() | (word_ & (KVO_ALG_CURVE_MASK | KVO_ALG_KEY_AGREEMENT)));
        }
        if (curve == nullptr) {
            return KVO_E_BAD_NAMED_CURVE;
        }
        // This is a copy, so packing the point and writing sigBits below leave the shared curve
        // entry unchanged.
        p = *curve;
        record->setCurveFlags(algFlags());
        fieldDegree = getU32(p.m);
    }
    // A point with an empty x is no point, and there is nothing to pack.
    if (packBasePoint && p.p.x.length != 0) {
        const KvoStatus st = DSTU_PackBasePoint(&p, 1);
        if (st != 0) {
            return st;
        }
    }
    putU32(p.sigBits, static_cast<uint32_t>(signBitsOf(fieldDegree)));
    return 0;
}

KvoStatus TCDSTUDomainPars::getDSTUAPIParams(__Kvo_CDSTUDomainParamsSB* record) const
{
    const KvoStatus st = get(record, true);
    if (st == 0) {
        // get() writes the curve word only for a plain standard curve. Writing it here for all
        // three forms lets set() recognise the record, as it prefers this word to its argument.
        record->setCurveFlags(algFlags());
    }
    return st;
}

KvoStatus TCDSTUDomainPars::set(uint16_t word, const __Kvo_CDSTUDomainParamsSB* record)
{
    // A record without an S block leaves the set's current one in place. A refused block ends the
    // call before the curve fields are touched.
    if (record != nullptr && record->haseSBlock()) {
        const KvoStatus st = setSBlock(record->sblock);
        if (st != 0) {
            return st;
        }
    }
    const uint32_t field = record != nullptr ? record->getCurveFlags() : 0;
    // The record's word wins when it is not zero: with 0 in the record and 0x410 as the argument,
    // the result is 0x410 and the explicit branch is taken.
    const uint16_t effective = static_cast<uint16_t>(field != 0 ? field : word);
    // An explicit curve: the record's own curve word says so as well as a zero word with 0x410
    // given, so a record made by getDSTUAPIParams of an explicit set is taken whole again.
    if ((effective & 0x410) == 0x410) {
        if (record == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        const __Kvo_CDSTUDomainParams& p = record->params;
        m = static_cast<uint16_t>(getU32(p.m));
        k1 = static_cast<uint16_t>(getU32(p.k1));
        k2 = static_cast<uint16_t>(getU32(p.k2));
        k3 = static_cast<uint16_t>(getU32(p.k3));
        a = static_cast<uint16_t>(getU32(p.a));
        bigNumToBaseKey(&p.b, &b);
        bigNumToBaseKey(&p.n, &n);
        dstuPointToBaseKey(&p.p, &basePoint);
        const KvoStatus st = setAlgID(static_cast<uint16_t>((effective & KVO_ALG_FLAGS_MASK) | 0x410));
        // The point flags follow the coordinates really present, whatever the incoming word said:
        // x alone gives a base point, x with y a full one. They are set after setAlgID so that its
        // word does not override them.
        setFlags(KVO_ALG_BASE_POINT, p.p.x.length != 0);
        setFlags(KVO_ALG_FULL_POINT, p.p.y.length != 0);
        return st;
    }
    KvoStatus st = setAlgID(effective);
    if (record != nullptr && record->params.p.x.length != 0) {
        dstuPointToBaseKey(&record->params.p, &basePoint);
        setFlags(KVO_ALG_BASE_POINT, true);
        setFlags(KVO_ALG_FULL_POINT, record->params.p.y.length != 0);
    } else {
        // Without a point in the record, an old one must go together with its flags, or write()
        // and get() would go on using it.
        basePoint.clear();
        setFlags(KVO_ALG_BASE_POINT | KVO_ALG_FULL_POINT, false);
    }
    if (st == 0) {
        st = initStdCurve();
    }
    return st;
}

int TCDSTUDomainPars::getDSSize() const
{
    if (isNamedCurve()) {
        const __Kvo_CDSTUDomainParams* curve =
            stdCurve != nullptr
                ? stdCurve
                : getNamedCurveParams(getAlgID() | (word_ & (KVO_ALG_CURVE_MASK | KVO_ALG_KEY_AGREEMENT)));
        // For a named curve the size is read from its entry; 0 means the curve is unknown.
        return curve != nullptr ? static_cast<int>(getU32(curve->sigBits)) : 0;
    }
    __Kvo_CDSTUDomainParamsSB rec;
    int bits = 0;
    if (get(&rec, false) == 0) {
        TCNSDstu4145 signer;
        bits = static_cast<int>(signer.getSignLength(&rec.params));
    }
    // If the provider gives no length, the size is worked out from the degree alone, so m = 163
    // gives 2 * 168 = 336.
    if (bits == 0 && m != 0) {
        bits = signBitsOf(m);
    }
    return bits;
}

KvoStatus TCDSTUDomainPars::generate(TCSBaseBuff* key, TCSBaseBuff* pub)
{
    if (key == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The point goes to the provider as it is held: the key-agreement context reads packed points
    // in its own form, not the form a signature context packs them to.
    __Kvo_CDSTUDomainParamsSB rec;
    KvoStatus st = get(&rec, false);
    if (st != 0) {
        return st;
    }
    const uint8_t* sb = getSblock();
    __Kvo_CDSTUPoint y{};
    SecretNum x;
    // The private number lives in x, whose destructor wipes it on every return below. The outputs
    // are not touched until the provider has succeeded.
    if (isDH()) {
        TCNSDstuDH dh(&rec.params, sb);
        st = dh.generateXY(&y, &x.n);
    } else {
        TCNSDstu4145 signer(&rec.params, sb);
        st = signer.generateXY(&y, &x.n);
    }
    if (st != 0) {
        return st;
    }
    // The key may have held encoded bytes before; the new ones are plain, so the mark has to go.
    key->setFlags(KVO_BUFF_ENCODED, false);
    bigNumToBaseKey(&x.n, key);
    if (pub != nullptr) {
        dstuPointToBaseKey(&y, pub);
    }
    // Both halves are stored reversed for little-endian sets. makeEncodeKey undoes this when it
    // loads them, so the two must change together.
    if (isLittleEndianPars()) {
        reverseItem(*key);
        if (pub != nullptr) {
            reverseItem(*pub);
        }
    }
    return 0;
}

KvoStatus TCDSTUDomainPars::makeEncodeKey(const TCSBaseBuff* priv, const TCSBaseBuff* peerPub,
                                          TCSBaseBuff* out) const
{
    // The algorithm is tested before the arguments, so a signature-only set answers
    // KVO_E_BAD_ALGORITHM even when given null pointers.
    if (!isDH()) {
        return KVO_E_BAD_ALGORITHM;
    }
    if (priv == nullptr || peerPub == nullptr || out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    __Kvo_CDSTUDomainParamsSB rec;
    KvoStatus st = get(&rec, false);
    if (st != 0) {
        return st;
    }
    // Keys of little-endian sets are kept reversed (generate): the provider takes them in its order.
    const bool reverse = isLittleEndianPars();
    SecretNum x;
    itemToNum(*priv, &x.n, reverse);
    __Kvo_CDSTUPoint peer{};
    // Only x is filled and y stays zero: the peer's key is taken as a single number, in the byte
    // order generate() stores.
    Kvo_BNSet(&peer.x, peerPub->buffPtr(), peerPub->getSize(), reverse ? 1 : 0);
    TCNSDstuDH dh(&rec.params, getSblock());
    // No public point is passed, as the agreement here uses the own private number and the peer's
    // point.
    st = dh.setXY(nullptr, &x.n);
    if (st != 0) {
        return st;
    }
    uint8_t secret[kSharedKeySize];
    st = dh.getEncodeKey(&peer, secret);
    if (st == 0) {
        st = out->setData(secret, kSharedKeySize);
    }
    // The stack copy is wiped whether or not the agreement or the copy into out succeeded, so no
    // return may be put between getEncodeKey and this line.
    kvo::platform::secureZero(secret, sizeof secret);
    return st;
}
