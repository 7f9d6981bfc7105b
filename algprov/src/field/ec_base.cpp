// Fixed-base multiplication k P for a base point P of prime order n. The table holds, for every
// w-bit window i of a scalar below n, the affine multiples j 2^(w i) P (j = 1 .. 2^w - 1); k P is
// the sum of one entry per window, so there is no doubling at all. Secret scalars: each window
// reads every entry of its row under a mask, and the two cases the addition formula does not
// cover (a zero digit, a sum still at infinity) are settled by masked selects. For 0 <= k < n no
// other case can arise: before window i the sum is S = k mod 2^(w i) and the entry E = d 2^(w i)
// with d > 0, so 0 <= S < E <= E + S <= k < n, and neither E - S nor E + S is a multiple of n
// (the formula's doubling and cancelling cases).
#include "ec_base_select_impl.h"
#include "ec_impl.h"
#include "ec_ld_impl.h"

#include <platform/secure_zero.h>

#include <new>

namespace algprov {

namespace {

// The window width: each bit wider saves a sixth or so of the additions and doubles the row every
// window reads in full. Six measured best on m = 163, 257 and 431 with vector row reads (and the
// table, 63 entries a row, stays within a core's second-level cache up to m = 509).
constexpr unsigned kDefaultWidth = 6;

// All ones when a = b, else zero; no branch.
inline std::uint64_t eqMask(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t x = a ^ b;
    return 0 - (((x - 1) & ~x) >> 63);
}

// Bits pos .. pos + w - 1 of k (w < 64); the position is public.
inline std::uint64_t windowAt(const Mp& k, unsigned pos, unsigned w)
{
    const unsigned q = pos / 64, r = pos % 64;
    std::uint64_t v = k.w[q] >> r;
    if (r + w > 64 && q + 1 < kMpWords) {
        v |= k.w[q + 1] << (64 - r);
    }
    return v & ((std::uint64_t{1} << w) - 1);
}

} // namespace

bool ecBaseTableBuild(const EcCurve& c, EcBaseTable& t, const EcPoint& p, unsigned nbits, unsigned width)
{
    const Gf2mField& f = c.f;
    t = EcBaseTable{};
    const unsigned w = width != 0 ? width : kDefaultWidth;
    if (p.inf || w < 2 || w > 8 || nbits < 2 || nbits > 64 * kMpWords) {
        return false;
    }
    const unsigned per = (1U << w) - 1;
    const unsigned windows = (nbits + w - 1) / w;
    const std::size_t count = static_cast<std::size_t>(windows) * per;
    try {
        // Projective first, then one shared inversion for every entry (Montgomery's trick): public
        // data throughout, so the special cases may branch.
        std::vector<LdPoint> proj(count);
        EcPoint base = p;
        for (unsigned i = 0; i < windows; ++i) {
            LdPoint* row = &proj[static_cast<std::size_t>(i) * per];
            row[0].X = base.x;
            row[0].Y = base.y;
            feOne(row[0].Z);
            for (unsigned j = 1; j < per; ++j) {
                row[j] = row[j - 1];
                ldAddAffine(c, row[j], base);
            }
            if (i + 1 < windows) {
                // 2^w base = 2 (2^(w-1) base), made affine for the next row's mixed additions.
                LdPoint next = row[(1U << (w - 1)) - 1];
                ldDouble(c, next);
                if (feIsZero(f, next.Z)) {
                    return false;
                }
                Fe inv, inv2;
                feInv(f, inv, next.Z);
                feMul(f, base.x, next.X, inv);
                feSqr(f, inv2, inv);
                feMul(f, base.y, next.Y, inv2);
            }
        }
        std::vector<Fe> prefix(count);
        Fe run;
        feOne(run);
        for (std::size_t i = 0; i < count; ++i) {
            // A multiple at infinity: p's order is not the prime n it was said to be.
            if (feIsZero(f, proj[i].Z)) {
                return false;
            }
            feMul(f, run, run, proj[i].Z);
            prefix[i] = run;
        }
        Fe inv;
        feInv(f, inv, run);
        const unsigned words = f.words;
        const unsigned stride = ecBaseStride(words);
        std::vector<std::uint64_t> pts(count * stride);
        for (std::size_t i = count; i-- > 0;) {
            Fe zi = inv, zi2, x, y;
            if (i > 0) {
                feMul(f, zi, inv, prefix[i - 1]);
                feMul(f, inv, inv, proj[i].Z);
            }
            feMul(f, x, proj[i].X, zi);
            feSqr(f, zi2, zi);
            feMul(f, y, proj[i].Y, zi2);
            std::uint64_t* out = &pts[i * stride];
            for (unsigned k = 0; k < words; ++k) {
                out[k] = x.w[k];
                out[words + k] = y.w[k];
            }
        }
        t.width = w;
        t.windows = windows;
        t.words = words;
        t.stride = stride;
        t.select = ecBaseSelectActive();
        t.pts = std::move(pts);
    } catch (const std::bad_alloc&) {
        t = EcBaseTable{};
        return false;
    }
    return true;
}

void ecMulBase(const EcCurve& c, EcPoint& r, const EcBaseTable& t, const Mp& k)
{
    const Gf2mField& f = c.f;
    const unsigned per = (1U << t.width) - 1;
    const std::size_t rowWords = static_cast<std::size_t>(per) * t.stride;
    LdPoint acc, sum, fromE;
    feOne(acc.X); // the point at infinity (1 : 0 : 0)
    feZero(acc.Y);
    feZero(acc.Z);
    std::uint64_t accInf = ~std::uint64_t{0};
    EcPoint e;
    e.inf = false;
    std::uint64_t entry[ecBaseStride(kGf2mMaxWords)];
    for (unsigned i = 0; i < t.windows; ++i) {
        const std::uint64_t digit = windowAt(k, i * t.width, t.width);
        t.select(t.pts.data() + i * rowWords, per, t.stride, digit, entry);
        for (unsigned w = 0; w < t.words; ++w) {
            e.x.w[w] = entry[w];
            e.y.w[w] = entry[t.words + w];
        }
        sum = acc;
        ldAddAffineFormula(c, sum, e);
        // Sum still at infinity: the entry itself. Zero digit: the sum as it was.
        fromE.X = e.x;
        fromE.Y = e.y;
        feOne(fromE.Z);
        feSelect(f, sum.X, fromE.X, accInf);
        feSelect(f, sum.Y, fromE.Y, accInf);
        feSelect(f, sum.Z, fromE.Z, accInf);
        const std::uint64_t zero = eqMask(digit, 0);
        feSelect(f, sum.X, acc.X, zero);
        feSelect(f, sum.Y, acc.Y, zero);
        feSelect(f, sum.Z, acc.Z, zero);
        acc = sum;
        accInf &= zero;
    }
    // k = 0 alone ends at infinity, where the inverse of Z = 0 is 0 and so are x and y.
    Fe inv, inv2;
    feInv(f, inv, acc.Z);
    feMul(f, r.x, acc.X, inv);
    feSqr(f, inv2, inv);
    feMul(f, r.y, acc.Y, inv2);
    r.inf = accInf != 0;
    kvo::platform::secureZero(&acc, sizeof acc);
    kvo::platform::secureZero(&sum, sizeof sum);
    kvo::platform::secureZero(&fromE, sizeof fromE);
    kvo::platform::secureZero(&e, sizeof e);
    kvo::platform::secureZero(entry, sizeof entry);
    kvo::platform::secureZero(&inv, sizeof inv);
    kvo::platform::secureZero(&inv2, sizeof inv2);
}

} // namespace algprov
