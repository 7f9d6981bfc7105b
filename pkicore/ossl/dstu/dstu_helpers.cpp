// DSTU 4145 helpers below the key layer: byte order, number records, point forms through the
// provider, algorithm words and object numbers, standard curves, random bytes and the parameter
// record as C source.
#include <pkicore/ossl/dstu/dstu_helpers.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <baselib/file_ops.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <platform/secure_zero.h>

#include "dstu_ossl_impl.h"

namespace {

// Converts between the forms in which DSTU 4145 values travel: byte orders, length-prefixed number
// records, compressed and plain points, and algorithm words against object numbers. Point packing
// is left to the provider, which loads a value into a temporary context and reads it back in the
// requested form. The word functions share the bit masks below, so a change to one mask affects
// lookups in both directions. The rest draws random bytes, prints domain parameters as C source
// and keeps one process-wide validation mode.
constexpr std::size_t kNumSize = 257;
// Capacity of the value part of a number record; the length byte in front of it makes up kNumSize.
constexpr int kMaxNumBytes = 256;
using kvo::ossl::kNidSha1WithRsaEncryption;
// An algorithm word holds its class under 0x0F00 and a curve number in the low four bits, with
// 0x80 and 0x2000 as separate flags: 0x403 is the DSTU class with curve 3.
constexpr unsigned kClassMask = 0x0F00;
constexpr unsigned kCurveMask = 0x0F;
constexpr unsigned kClassDstu = 0x400;
constexpr unsigned kClassRsa = 0x800;
constexpr unsigned kLittleEndian = 0x2000;
constexpr unsigned kKeyAgreement = 0x80;

// Atomic so that the mode can be set and read from different threads without a lock.
std::atomic<int> gValidateParsMode{0};

uint8_t* bytesOf(void* p)
{
    return static_cast<uint8_t*>(p);
}
const uint8_t* bytesOf(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

uint32_t loadU32(const uint8_t* b)
{
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// One number of a record as C source: its length byte and at least one value byte.
std::string numberText(const uint8_t* num)
{
    std::string s = "{\n   " + std::to_string(num[0]) + ",\n   { ";
    // An empty number still prints one byte, since the inner braces would otherwise be empty. A
    // record of length 2 holding 1f 03 prints the length 2 and then 0x1f, 0x03.
    const int n = num[0] == 0 ? 1 : num[0];
    char buf[8];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, " 0x%02x,", num[1 + i]);
        s += buf;
    }
    s += " }\n  }";
    return s;
}

// Destroys the provider context on every return path. It must not be copied, as both copies would
// destroy the same handle.
struct TempSignCtx
{
    CSPHandle h = 0;
    ~TempSignCtx()
    {
        if (h != 0) {
            Kvo_DSTUDestroyCtx(h);
        }
    }
};

} // namespace

extern "C" {

int ecReverceArray(const void* src, void* dst, int n)
{
    if (n <= 0) {
        return n;
    }
    // Reversing from a copy lets src and dst be the same buffer. The copy is wiped afterwards
    // because the bytes may belong to a secret number.
    std::vector<uint8_t> tmp(bytesOf(src), bytesOf(src) + n);
    uint8_t* out = bytesOf(dst);
    for (int i = 0; i < n; ++i) {
        out[i] = tmp[static_cast<std::size_t>(n - 1 - i)];
    }
    kvo::platform::secureZero(tmp.data(), tmp.size());
    return n;
}

void* ec_reverceBuf(const void* src, void* dst, int n)
{
    ecReverceArray(src, dst, n);
    return dst;
}

// On entry *len is the room in out, and on return it is the number's length. For a 33-byte number,
// *len of 20 gives null with *len set to 33. Zero skips the size check, so out must then have room
// for the whole number. A null out also returns null, but *len is still set, which serves as a
// length query.
void* Kvo_BNGet(const __Kvo_CDSTUBigNum* num, void* out, int* len, int reverse)
{
    if (num == nullptr || len == nullptr) {
        return nullptr;
    }
    const uint8_t* b = bytesOf(num);
    const int have = b[0];
    if (*len != 0 && *len < have) {
        *len = have;
        return nullptr;
    }
    *len = have;
    if (out != nullptr && have > 0) {
        if (reverse) {
            ecReverceArray(b + 1, out, have);
        } else {
            std::memcpy(out, b + 1, static_cast<std::size_t>(have));
        }
    }
    return out;
}

__Kvo_CDSTUBigNum* Kvo_BNSet(__Kvo_CDSTUBigNum* num, const void* data, int len, int reverse)
{
    if (num == nullptr) {
        return nullptr;
    }
    uint8_t* b = bytesOf(num);
    if (len < 0) {
        len = 0;
    }
    if (len > kMaxNumBytes) {
        len = kMaxNumBytes;
    }
    // Clearing the whole value area leaves no bytes of an earlier, longer number behind the new
    // one. With null data and a positive length, the record becomes that many zero bytes.
    std::memset(b + 1, 0, kMaxNumBytes);
    if (len > 0 && data != nullptr) {
        if (reverse) {
            ecReverceArray(data, b + 1, len);
        } else {
            std::memmove(b + 1, data, static_cast<std::size_t>(len));
        }
    }
    b[0] = static_cast<uint8_t>(len);
    return num;
}

KvoStatus DSTU_PackBasePoint(__Kvo_CDSTUDomainParams* params, int compressed)
{
    TempSignCtx ctx;
    CSPStatus r = Kvo_DSTUCreateCtx(&ctx.h, nullptr);
    if (r != 0) {
        // Zeroed so that the destructor does not destroy a handle from a failed create.
        ctx.h = 0;
        return dstuCSPMapError(r);
    }
    r = Kvo_DSTUSetParams(ctx.h, params, 0);
    if (r != 0) {
        return dstuCSPMapError(r);
    }
    __Kvo_CDSTUDomainParams back;
    std::memset(&back, 0, sizeof back);
    r = Kvo_DSTUGetParams(ctx.h, &back, compressed);
    if (r != 0) {
        return dstuCSPMapError(r);
    }
    // The caller's record is overwritten only after each provider call has succeeded, so an error
    // leaves the packing result out of it.
    std::memcpy(params, &back, sizeof back);
    return 0;
}

KvoStatus DSTU_PackPubKey(__Kvo_CDSTUDomainParams* params, __Kvo_CDSTUPoint* point, int compressed)
{
    TempSignCtx ctx;
    CSPStatus r = Kvo_DSTUCreateCtx(&ctx.h, nullptr);
    if (r != 0) {
        ctx.h = 0;
        return dstuCSPMapError(r);
    }
    // The curve must be set before the point. Each later step runs only while r is zero, so the
    // first error is the one reported and point is replaced only on full success.
    r = Kvo_DSTUSetParams(ctx.h, params, 0);
    if (r == 0) {
        r = Kvo_DSTUSetPublicKey(ctx.h, point, 1);
    }
    __Kvo_CDSTUPoint back;
    std::memset(&back, 0, sizeof back);
    if (r == 0) {
        r = Kvo_DSTUGetPublicKey(ctx.h, &back, compressed);
    }
    if (r != 0) {
        return dstuCSPMapError(r);
    }
    std::memcpy(point, &back, sizeof back);
    return 0;
}

int nid2DSTUAlg(int nid)
{
    if (nid == KVO_NID_DSTUkeyFormat_PB || nid == KVO_NID_algprovbe) {
        return static_cast<int>(kClassDstu);
    }
    // Only the ten standard curves have a word of their own, curve i numbered KVO_NID_algprovbe + i;
    // any other number (the subtraction would overflow near INT_MIN) names no DSTU 4145 algorithm.
    if (nid < KVO_NID_uacurve163 || nid > KVO_NID_uacurve431) {
        return 0;
    }
    // The third standard curve gives 0x400 | 3 = 0x403, and the tenth gives 0x40A.
    return (nid - KVO_NID_algprovbe) | static_cast<int>(kClassDstu);
}

// Reverses nid2DSTUAlg for curve words: 0x403 gives KVO_NID_algprovbe + 3. Format numbers do not
// survive the round trip, because nid2DSTUAlg returns 0x400 for both, without the 0x2000 flag, and
// that reads back as KVO_NID_algprovbe. The class bits are not checked here, and curve numbers 11
// to 15 are not rejected.
int dstuAlg2nid(unsigned word)
{
    const unsigned n = word & kCurveMask;
    if (n != 0) {
        return KVO_NID_algprovbe + static_cast<int>(n);
    }
    return (word & kLittleEndian) != 0 ? KVO_NID_DSTUkeyFormat_PB : KVO_NID_algprovbe;
}

int vlm_namedCurveByNid(int nid)
{
    return nid2DSTUAlg(nid);
}

int vlm_nidByAlgFlags(unsigned word)
{
    return dstuAlg2nid(word);
}

int Kvo_AlgID2Nid(unsigned word)
{
    // Only the class counts, so the curve and byte order are dropped: 0x403 and 0x2400 both give
    // KVO_NID_DSTUkeyFormat_PB.
    switch (word & kClassMask) {
    case kClassDstu:
        return KVO_NID_DSTUkeyFormat_PB;
    case kClassRsa:
        return kNidSha1WithRsaEncryption;
    default:
        return 0;
    }
}

// Unlike nid2DSTUAlg, this returns 0 for the numbers of the standard curves.
unsigned Kvo_Nid2AlgID(int nid)
{
    if (nid == KVO_NID_DSTUkeyFormat_PB || nid == KVO_NID_algprovbe) {
        return kClassDstu;
    }
    return nid == kNidSha1WithRsaEncryption ? kClassRsa : 0;
}

const __Kvo_CDSTUDomainParams* getNamedCurveParams(unsigned word)
{
    // The key agreement flag is ignored, so 0x401 and 0x481 both give index 0, and 0x40A gives 9.
    // Any other extra bit pushes the index out of range: 0x2401 yields null, as does 0x400, which
    // names no curve.
    const int index = static_cast<int>(word & ~kKeyAgreement) - 0x401;
    if (index < 0 || index > 9) {
        return nullptr;
    }
    return Kvo_getStdDomainParams(index);
}

KvoStatus Kvo_GenRandom(void* buf, int n)
{
    CSPHandle rng = 0;
    if (Kvo_CSPRandomCreateCtx(&rng) != 0 || rng == 0) {
        return KVO_E_CRYPTO_INIT;
    }
    // A zero or negative n succeeds without touching buf, provided the generator's context could
    // be created.
    const CSPStatus r =
        n > 0 ? Kvo_CSPRandomGenerateBuffer(rng, static_cast<uint8_t*>(buf), static_cast<std::size_t>(n)) : 0;
    Kvo_CSPRandomDestroyCtx(rng);
    return v32CSPMapError(r);
}

void Kvo_DomainParamsSaveToFile(const __Kvo_CDSTUDomainParams* params, const char* path)
{
    if (params == nullptr || path == nullptr) {
        return;
    }
    const uint8_t* p = bytesOf(params);
    // The record is read by byte offset: five little-endian 32-bit fields, then four 257-byte
    // numbers at 20, 277, 534 and 791, and the sign length at 1048. A change to the record's
    // layout must be repeated here.
    const uint32_t m = loadU32(p), k1 = loadU32(p + 4), k2 = loadU32(p + 8), k3 = loadU32(p + 12),
                   a = loadU32(p + 16);
    const uint8_t* b = p + 20;
    const uint8_t* n = b + kNumSize;
    const uint8_t* x = n + kNumSize;
    const uint8_t* y = x + kNumSize;
    const uint32_t signLength = loadU32(y + kNumSize);
    std::string text = "{\n  " + std::to_string(m) + " , //m\n  " + std::to_string(k1) + " , //l\n  " +
                       std::to_string(k2) + " , //j\n  " + std::to_string(k3) + " , //K\n  " +
                       std::to_string(a) + " ,//A\n//B\n  " + numberText(b) + ",\n//BasePointOrder\n  " +
                       numberText(n) + ",\n//BasePoint\n  {\n//mx\n      " + numberText(x) +
                       ",\n//my\n      " + numberText(y) + ",\n  },\n " + std::to_string(signLength) +
                       ",\n}, \n";
    // Replaced whole or not at all; the path is a code page 1251 text like every file name here.
    // A failure stays silent: callers have never had a result to look at.
    writeBuff(path, text.data(), static_cast<int>(text.size()));
}

const char* Kvo_GetAlgIDDescription(unsigned word)
{
    // A curve number past the ten standard curves names nothing: the object numbers it would give
    // belong to objects that are no algorithm.
    const bool noCurve = (word & kCurveMask) != 0 && kvo::ossl::stdCurveOfWord(word) == 0;
    const int nid = noCurve ? 0 : dstuAlg2nid(word);
    const char* ln = nid != 0 ? Kvo_OBJ_nid2ln(nid) : nullptr;
    // Covers both a rejected curve number and an object without a long name, so the result is
    // never null.
    return ln != nullptr ? ln : "Неизвестный алгоритм";
}

KvoStatus initDSTU4145Csps()
{
    return dstuCSPMapError(Kvo_DSTUCSPInitialize());
}

void setDSTU_ValidateParsMode(int v)
{
    gValidateParsMode.store(v);
}

int DSTU_ValidateParsMode()
{
    return gValidateParsMode.load();
}

} // extern "C"
