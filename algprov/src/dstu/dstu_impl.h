// DSTU 4145 contexts inside the provider: the context, record byte forms, random numbers and the
// domain-parameter checks shared by the signature and key-agreement functions.
#pragma once

#include "ec_impl.h"
#include "mp_int_impl.h"

#include <algprov/csp_types.h>
#include <algprov/dstu4145.h>
#include <algprov/export.h>

#include <cstddef>
#include <cstdint>

namespace algprov {

inline constexpr std::uint32_t kDstuSignTag = 0x44535431;  // "DST1"
inline constexpr std::uint32_t kDstuAgreeTag = 0x44534831; // "DSH1"

enum : std::uint32_t {
    kDstuHasParams = 1,
    kDstuHasBasePoint = 2,
    kDstuHasPublic = 4,
    kDstuHasPrivate = 8,
};

struct DstuBaseEntry;

/// One signature or key-agreement context. Owns its arithmetic (curve, scratch tables) and its
/// GOST 34.311 hash context; wiped whole when destroyed.
struct DstuCtx
{
    std::uint32_t kindTag = 0;
    std::uint8_t dstuMode = 0; // 1: DSTU point form, Q = -dP; 0: octet form, Q = dP
    bool error = false;        // the arithmetic's error flag, cleared at each call
    std::uint32_t flags = 0;
    EcCurve curve;
    Mp n;
    unsigned nbits = 0;
    unsigned sigBits = 512;
    EcPoint p, q;
    Mp d;
    std::uint32_t cofactor = 1;
    CSPHandle hash = 0;
    EcTable tabP, tabQ; // odd multiples for verification, built on first use
    // The process's fixed-base table entry of these parameters and base point, or null (ladder).
    DstuBaseEntry* base = nullptr;
};

// ---- little-endian u32 fields of the records ----
inline std::uint32_t loadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void storeLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// ---- number and point records ----
/// The number's value; false when its length byte is 0 or its value does not fit.
bool numToMp(const __Kvo_CDSTUBigNum& num, Mp& out);
/// Writes the value at exactly `len` bytes (len 0: minimal length); false when it needs more
/// than the 255 bytes a length byte can state.
bool mpToNum(const Mp& v, __Kvo_CDSTUBigNum& num, unsigned len = 0);
/// Field element from a number (length 0 is zero); false over m bits.
bool numToFe(const EcCurve& c, const __Kvo_CDSTUBigNum& num, Fe& out);
void feToNum(const EcCurve& c, const Fe& v, __Kvo_CDSTUBigNum& num, unsigned len);
/// Decodes a point record in DSTU form (dstuForm) or octet form; false: no point.
ALGPROV_TEST_API bool pointDecode(const EcCurve& c, const __Kvo_CDSTUPoint& rec, bool dstuForm, EcPoint& out);
/// Encodes a finite point: DSTU form pads x and y to ceil(m/8) bytes; octet form puts everything
/// in x.
ALGPROV_TEST_API void pointEncode(const EcCurve& c, const EcPoint& p, bool dstuForm, bool compressed,
                                  __Kvo_CDSTUPoint& rec);

// ---- random numbers ----
/// Source of the process-wide random bytes (the provider's generator unless a test replaced it).
using DstuRandomFn = CSPStatus (*)(std::uint8_t* buf, std::size_t len);
/// Replaces the random source (nullptr restores the generator); for replayable tests.
ALGPROV_TEST_API void dstuSetRandomSource(DstuRandomFn fn);
CSPStatus dstuRandomBytes(std::uint8_t* buf, std::size_t len);
/// A random integer of at most k bits, greater than 1.
ALGPROV_TEST_API CSPStatus dstuRandomBits(unsigned k, Mp& out);
/// A per-signature number in [2, n), uniform but for a share below 2^-64 (n of bit length nbits).
ALGPROV_TEST_API CSPStatus dstuRandomNonce(const Mp& n, unsigned nbits, Mp& out);
/// A random finite curve point.
ALGPROV_TEST_API CSPStatus dstuRandomPoint(const EcCurve& c, EcPoint& out);

// ---- fixed-base tables ----
/// The process's fixed-base entry of these parameters, or null. An entry is made for parameters
/// not seen before when they are a standard curve's or `checked` says that n was just found prime
/// with n P at infinity; the entries are bounded in number and live until the process ends.
ALGPROV_TEST_API DstuBaseEntry* dstuBaseEntry(const EcCurve& c, const Mp& n, const EcPoint& p, bool checked);
/// The entry's table, built on first use (threads meeting it in the build wait for it); null for
/// no entry or when it cannot be built.
ALGPROV_TEST_API const EcBaseTable* dstuBaseTable(DstuBaseEntry* e, const EcCurve& c);
/// r = k P for the context's base point, k below 2^bits: through the fixed-base table when the
/// process keeps one (belowN: k is known to be below n, else it is first reduced modulo n),
/// otherwise by the ladder over `bits` bits. Constant time in k either way.
void dstuMulBase(const DstuCtx& ctx, EcPoint& r, const Mp& k, unsigned bits, bool belowN);

// ---- domain-parameter checks ----
/// The field polynomial: a listed degree, and either the listed row or an irreducible,
/// primitive polynomial.
ALGPROV_TEST_API bool dstuCheckField(const EcCurve& c);
/// The order n: probable prime, large enough for m, and not weak against the MOV reduction.
ALGPROV_TEST_API bool dstuCheckOrder(const Mp& n, unsigned m);

// ---- context operations shared by both kinds ----
CSPStatus dstuCreate(CSPHandle* out, const std::uint8_t* sblock, bool agreement);
CSPStatus dstuDestroy(CSPHandle h, bool agreement);
DstuCtx* dstuLookup(CSPHandle h, bool agreement);
CSPStatus dstuSetParams(DstuCtx& ctx, const __Kvo_CDSTUDomainParams* params, std::uint32_t cofactor,
                        bool check);
CSPStatus dstuGetParams(DstuCtx& ctx, __Kvo_CDSTUDomainParams* params, bool compressed);
CSPStatus dstuGenerateBasePoint(DstuCtx& ctx);
CSPStatus dstuGenerateKeys(DstuCtx& ctx, const __Kvo_CDSTUBigNum* d);
CSPStatus dstuSetPublicKey(DstuCtx& ctx, const __Kvo_CDSTUPoint* q, bool check);
CSPStatus dstuSetPrivateKey(DstuCtx& ctx, const __Kvo_CDSTUBigNum* d, bool check);
CSPStatus dstuGetPublicKey(DstuCtx& ctx, __Kvo_CDSTUPoint* q, bool compressed);
CSPStatus dstuGetPrivateKey(DstuCtx& ctx, __Kvo_CDSTUBigNum* d);
/// Requirement of state flags in the fixed order: parameters, base point, public, private key.
CSPStatus dstuRequire(const DstuCtx& ctx, std::uint32_t need);
/// The GOST 34.311 hash of `data` through the context's hash, started from `start` (32 bytes)
/// when given, else from zero; the hash's own code on failure.
CSPStatus dstuHash(DstuCtx& ctx, const std::uint8_t* start, const std::uint8_t* data, std::size_t length,
                   std::uint8_t (&out)[32]);

} // namespace algprov

/// Opens an exported function of either kind: `c` becomes the context of handle `h`, or the
/// function returns DSTU_ERR_BAD_HANDLE.
#define KVO_DSTU_CTX(h, agreement)                                                                           \
    algprov::DstuCtx* c = algprov::dstuLookup(h, agreement);                                                 \
    if (c == nullptr) {                                                                                      \
        return DSTU_ERR_BAD_HANDLE;                                                                          \
    }
