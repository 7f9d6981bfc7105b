// Random numbers and points of the DSTU 4145 contexts, and the checks of domain parameters: the
// field polynomial (listed row, or irreducible and primitive) and the order of the base point
// (probable prime, large enough, not MOV-weak). The checks work on public parameters and may
// branch on them.
#include "dstu_impl.h"
#include "gf2m_table_impl.h"

#include <platform/secure_zero.h>

#include <atomic>

namespace algprov {

// The provider's process-wide generator.
CSPStatus dstuGeneratorBytes(std::uint8_t* buf, std::size_t len);

namespace {

std::atomic<DstuRandomFn> gRandomSource{nullptr};

// The 54 primes below 256 for trial division.
constexpr std::uint8_t kSmallPrimes[] = {2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,
                                         47,  53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107,
                                         109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181,
                                         191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};
static_assert(sizeof kSmallPrimes == 54);

constexpr int kMillerRabinRounds = 50;

} // namespace

void dstuSetRandomSource(DstuRandomFn fn)
{
    gRandomSource.store(fn);
}

CSPStatus dstuRandomBytes(std::uint8_t* buf, std::size_t len)
{
    const DstuRandomFn fn = gRandomSource.load();
    return fn != nullptr ? fn(buf, len) : dstuGeneratorBytes(buf, len);
}

CSPStatus dstuRandomBits(unsigned k, Mp& out)
{
    if (k < 2 || k > 64 * kMpWords) {
        return DSTU_ERR_BAD_ARG;
    }
    const std::size_t nb = (k + 7) / 8;
    std::uint8_t buf[8 * kMpWords];
    Mp v;
    for (;;) {
        const CSPStatus rc = dstuRandomBytes(buf, nb);
        if (rc != CSP_OK) {
            kvo::platform::secureZero(buf, sizeof buf);
            return rc;
        }
        // The bytes are the number least significant first.
        mpZero(v);
        for (std::size_t i = 0; i < nb; ++i) {
            v.w[i / 8] |= static_cast<std::uint64_t>(buf[i]) << (8 * (i % 8));
        }
        mpTruncateBits(v, k);
        std::uint64_t high = 0;
        for (unsigned i = 1; i < kMpWords; ++i) {
            high |= v.w[i];
        }
        if (high != 0 || v.w[0] > 1) {
            break;
        }
    }
    out = v;
    kvo::platform::secureZero(buf, sizeof buf);
    kvo::platform::secureZero(&v, sizeof v);
    return CSP_OK;
}

CSPStatus dstuRandomNonce(const Mp& n, unsigned nbits, Mp& out)
{
    if (nbits < 3 || nbits > 64 * kMpWords) {
        return DSTU_ERR_BAD_ARG;
    }
    // Where n exceeds 2^(nbits-1) by a negligible part, nbits - 1 bits cover [2, n) but for a
    // share below 2^-64. Elsewhere (n close to 2^nbits) they would cover only half of it: every
    // number's top bit would be known, which is enough to recover the key from many signatures.
    Mp half{}, excess;
    mpSetBit(half, nbits - 1);
    mpSub(excess, n, half);
    if (mpBitLength(excess) + 64 <= nbits - 1) {
        return dstuRandomBits(nbits - 1, out);
    }
    Mp v, diff;
    CSPStatus rc;
    for (;;) {
        rc = dstuRandomBits(nbits, v);
        if (rc != CSP_OK) {
            break;
        }
        // Only rejected numbers decide the branch; the comparison itself runs over all words.
        if (mpSub(diff, v, n) != 0) {
            out = v;
            break;
        }
    }
    kvo::platform::secureZero(&v, sizeof v);
    kvo::platform::secureZero(&diff, sizeof diff);
    return rc;
}

CSPStatus dstuRandomPoint(const EcCurve& c, EcPoint& out)
{
    for (;;) {
        Mp r;
        const CSPStatus rc = dstuRandomBits(c.f.m, r);
        if (rc != CSP_OK) {
            return rc;
        }
        EcPoint p;
        p.inf = false;
        for (unsigned i = 0; i < c.f.words; ++i) {
            p.x.w[i] = r.w[i];
        }
        // w = x^3 + A x^2 + B
        Fe w, t;
        feSqr(c.f, w, p.x);
        t = p.x;
        t.w[0] ^= c.a;
        feMul(c.f, w, w, t);
        feAdd(c.f, w, w, c.b);
        if (feSolveQuadratic(c.f, p.y, p.x, w) && ecOnCurve(c, p)) {
            out = p;
            return CSP_OK;
        }
    }
}

bool dstuCheckField(const EcCurve& c)
{
    const Gf2mField& f = c.f;
    const Gf2mFieldRow* row = nullptr;
    for (const Gf2mFieldRow& r : kGf2mFieldRows) {
        if (r.m == f.m) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return false;
    }
    if (row->k1 == f.k1 && row->k2 == f.k2 && row->k3 == f.k3) {
        return true;
    }
    if (!gf2mIrreducible(f)) {
        return false;
    }
    // Primitivity: t^((2^m - 1)/q) mod f is not 1 for any prime factor q of 2^m - 1.
    Mp order{};
    mpSetBit(order, f.m);
    mpSubWord(order, order, 1);
    for (unsigned i = 0; i < row->factorCount; ++i) {
        Mp q, e;
        mpFromBytes(q, row->factors[i].p, row->factors[i].n);
        mpDivMod(&e, nullptr, order, q);
        Fe acc{}, base{};
        acc.w[0] = 1;
        base.w[0] = 2;
        const unsigned eb = mpBitLength(e);
        for (unsigned b = 0; b < eb; ++b) { // square-and-multiply from the lowest exponent bit
            if (mpTestBit(e, b)) {
                feMul(f, acc, acc, base);
            }
            feSqr(f, base, base);
        }
        if (feIsOne(f, acc)) {
            return false;
        }
    }
    return true;
}

bool dstuCheckOrder(const Mp& n, unsigned m)
{
    // 1. probable prime
    if ((n.w[0] & 1) == 0) {
        return false;
    }
    for (const std::uint8_t p : kSmallPrimes) {
        if (mpModWord(n, p) == 0) {
            return false;
        }
    }
    const unsigned nbits = mpBitLength(n);
    if (nbits < 3 || nbits > 64 * (kMpWords / 2 - 1)) {
        return false;
    }
    Mp n1, dd;
    mpSubWord(n1, n, 1);
    unsigned s = 0;
    while (mpTestBit(n1, s) == 0) {
        ++s;
    }
    mpShiftRight(dd, n1, s);
    const unsigned dbits = mpBitLength(dd);
    for (int round = 0; round < kMillerRabinRounds; ++round) {
        Mp base, x;
        if (dstuRandomBits(nbits - 1, base) != CSP_OK) {
            return false; // a generator failure fails the check
        }
        if (!mpModExp(x, base, dd, dbits, n)) {
            return false;
        }
        Mp one{};
        one.w[0] = 1;
        if (mpCmp(x, one) == 0 || mpCmp(x, n1) == 0) {
            continue;
        }
        bool reached = false;
        for (unsigned j = 1; j < s && !reached; ++j) {
            Mp sq;
            Mp two{};
            two.w[0] = 2;
            mpModExp(sq, x, two, 2, n);
            x = sq;
            if (mpCmp(x, one) == 0) {
                return false;
            }
            reached = mpCmp(x, n1) == 0;
        }
        if (!reached) {
            return false;
        }
    }
    // 2. n >= max(2^160, 4 (floor(sqrt(2^m)) + 1))
    Mp bound{}, p2m{}, root;
    mpSetBit(p2m, m);
    mpIsqrt(root, p2m);
    mpAddWord(root, root, 1);
    mpShiftLeft(bound, root, 2);
    Mp min160{};
    mpSetBit(min160, 160);
    if (mpCmp(bound, min160) < 0) {
        bound = min160;
    }
    if (mpCmp(n, bound) < 0) {
        return false;
    }
    // 3. MOV: (2^m mod n)^k mod n != 1 for k = 1..32
    Mp q, acc;
    mpDivMod(nullptr, &q, p2m, n);
    acc = q;
    for (int k = 1; k <= 32; ++k) {
        if (mpBitLength(acc) == 1) {
            return false;
        }
        Mp prod;
        mpMul(prod, acc, q);
        mpDivMod(nullptr, &acc, prod, n);
    }
    return true;
}

} // namespace algprov
