// DSTU 4145 support functions of the key layer: number and point records to and from key items,
// and key agreement set-up on a standard curve.
#include <pkicore/keys/dstu_support.h>

#include <cstddef>
#include <cstring>

#include <pkiapi/TCNSDstuDH.h>
#include <pkicore/objects/TCSBaseBuff.h>

namespace {

// A number record is one length byte followed by up to 256 value bytes. A point is two such
// records in a row, so the second coordinate starts at offset 257.
constexpr std::size_t kNumSize = 257;
constexpr int kMaxNumBytes = 256;

uint8_t* bytesOf(void* p)
{
    return static_cast<uint8_t*>(p);
}
const uint8_t* bytesOf(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

} // namespace

extern "C" {

void baseKeyToBigNum(const TCSBaseBuff* key, __Kvo_CDSTUBigNum* num)
{
    Kvo_BNSet(num, key->buffPtr(), key->getSize(), 0);
}

void bigNumToBaseKey(const __Kvo_CDSTUBigNum* num, TCSBaseBuff* key)
{
    const uint8_t* b = bytesOf(num);
    key->setData(b + 1, b[0]);
}

// With compressed set, the whole item becomes x. Otherwise it is cut in the middle and the second
// part takes an odd byte: 64 bytes give 32 and 32, 65 give 32 and 33.
void baseKeyToDSTUPoint(const TCSBaseBuff* key, __Kvo_CDSTUPoint* point, int compressed)
{
    uint8_t* p = bytesOf(point);
    // Clearing the record leaves y with length 0 in the compressed case, so dstuPointToBaseKey
    // later returns x alone.
    std::memset(p, 0, sizeof *point);
    const int n = key->getSize();
    auto* x = reinterpret_cast<__Kvo_CDSTUBigNum*>(p);
    auto* y = reinterpret_cast<__Kvo_CDSTUBigNum*>(p + kNumSize);
    if (compressed) {
        Kvo_BNSet(x, key->buffPtr(), n, 0);
        return;
    }
    const int half = n / 2;
    Kvo_BNSet(x, key->buffPtr(), half, 0);
    Kvo_BNSet(y, key->buffPtr() + half, n - half, 0);
}

void dstuPointToBaseKey(const __Kvo_CDSTUPoint* point, TCSBaseBuff* key)
{
    const uint8_t* p = bytesOf(point);
    const int xl = p[0];
    const int yl = p[kNumSize];
    // A length byte cannot exceed 255, so both coordinates fit whatever the record holds.
    uint8_t buf[2 * kMaxNumBytes];
    std::memcpy(buf, p + 1, static_cast<std::size_t>(xl));
    std::memcpy(buf + xl, p + kNumSize + 1, static_cast<std::size_t>(yl));
    key->setData(buf, xl + yl);
}

KvoStatus Kvo_InitDH(TCNSDstuDH* dh, TCSBaseBuff* pub, unsigned word)
{
    const __Kvo_CDSTUDomainParams* params = getNamedCurveParams(word);
    if (params == nullptr || dh == nullptr) {
        return KVO_E_BAD_NAMED_CURVE;
    }
    KvoStatus st = dh->setPars(params);
    if (st != 0) {
        return st;
    }
    dh->checkFlag = 1;
    __Kvo_CDSTUPoint y;
    st = dh->generateXY(&y, nullptr);
    if (st != 0) {
        return st;
    }
    // The public point is optional: with a null pub the key pair stays in dh alone.
    if (pub != nullptr) {
        dstuPointToBaseKey(&y, pub);
    }
    return 0;
}

} // extern "C"
