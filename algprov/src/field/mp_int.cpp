// Multiprecision integers of the DSTU 4145 operations: byte forms, add, subtract, multiply,
// shifts, division, constant-time reduction and Montgomery exponentiation.
#include "mp_int_impl.h"

#include <platform/secure_zero.h>

namespace algprov {

using u128 = unsigned __int128;

// Does integer arithmetic on fixed 34-word numbers, largely by carry or borrow chains over the
// words. Functions that can refuse their input write the output last, so a refused call leaves it
// as it was. Division and modular reduction work bit by bit from the top; exponentiation uses
// division only to prepare a Montgomery constant, then multiplies through montMul. Routines for
// secret values select by mask where the others branch.
bool mpFromBytes(Mp& r, const std::uint8_t* p, std::size_t n)
{
    Mp v{};
    for (std::size_t i = 0; i < n; ++i) {
        // Counted from the least significant end: with n = 10, p[0] has position 9 and lands in
        // word 1, shifted by 8. Positions from 272 up have no word, so only zeros pass there.
        const std::size_t bytePos = n - 1 - i;
        if (bytePos >= kMpWords * 8) {
            if (p[i] != 0) {
                return false;
            }
            continue;
        }
        v.w[bytePos / 8] |= static_cast<std::uint64_t>(p[i]) << (8 * (bytePos % 8));
    }
    r = v;
    return true;
}

void mpToBytes(const Mp& a, std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t bytePos = n - 1 - i;
        p[i] =
            bytePos < kMpWords * 8 ? static_cast<std::uint8_t>(a.w[bytePos / 8] >> (8 * (bytePos % 8))) : 0;
    }
}

unsigned mpBitLength(const Mp& a)
{
    for (int i = kMpWords - 1; i >= 0; --i) {
        // __builtin_clzll is undefined for zero, hence this test. With w[1] = 1 on top the length
        // is 64 + 64 - 63 = 65.
        if (a.w[i] != 0) {
            return static_cast<unsigned>(64 * i + 64 - __builtin_clzll(a.w[i]));
        }
    }
    return 0;
}

namespace {

// 1 when x is non-zero, else 0, without a comparison the compiler could turn into a branch.
inline std::uint64_t nonZeroBit(std::uint64_t x)
{
    // For non-zero x, either x or its negation has the top bit set: 1 negates to all ones, and
    // 2^63 has it already.
    return (x | (0 - x)) >> 63;
}

// Bit length of one word by a fixed binary search: the same five steps for every value.
inline unsigned wordBitLengthConst(std::uint64_t x)
{
    unsigned n = 0;
    // Before each step x is below 2^(2s); if its upper part is non-zero, s is added and the mask
    // replaces x by that part. For x = 5, s = 2 adds 2 and leaves 1, which the return adds, giving
    // 3.
    for (unsigned s = 32; s != 0; s >>= 1) {
        const std::uint64_t hi = x >> s;
        const std::uint64_t nz = nonZeroBit(hi);
        n += static_cast<unsigned>(nz) * s;
        x ^= (x ^ hi) & (0 - nz);
    }
    return n + static_cast<unsigned>(x);
}

} // namespace

unsigned mpBitLengthConst(const Mp& a)
{
    // The highest non-zero word wins: each word's candidate replaces the running length under a
    // mask, so every word is read and the same operations run whatever the value.
    std::uint64_t len = 0;
    for (unsigned i = 0; i < kMpWords; ++i) {
        const std::uint64_t cand = 64 * std::uint64_t{i} + wordBitLengthConst(a.w[i]);
        // A zero word must not count, or its candidate 64 * i would replace the true length.
        const std::uint64_t mask = 0 - nonZeroBit(a.w[i]);
        len = (cand & mask) | (len & ~mask);
    }
    return static_cast<unsigned>(len);
}

unsigned mpByteLength(const Mp& a)
{
    return (mpBitLength(a) + 7) / 8;
}

bool mpIsZero(const Mp& a)
{
    std::uint64_t acc = 0;
    for (const std::uint64_t x : a.w) {
        acc |= x;
    }
    return acc == 0;
}

int mpCmp(const Mp& a, const Mp& b)
{
    for (int i = kMpWords - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i] ? -1 : 1;
        }
    }
    return 0;
}

std::uint64_t mpLessConst(const Mp& a, const Mp& b)
{
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < kMpWords; ++i) {
        const u128 d = static_cast<u128>(a.w[i]) - b.w[i] - borrow;
        // A negative difference wraps in 128 bits and fills the high half with ones, so one bit of
        // it is the borrow.
        borrow = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    return borrow;
}

void mpTruncateBits(Mp& a, unsigned k)
{
    for (unsigned i = 0; i < kMpWords; ++i) {
        if (64 * i >= k) {
            a.w[i] = 0;
        } else if (64 * i + 64 > k) {
            // Here k - 64 * i lies between 1 and 63, so the shift is defined. For k = 70, word 1
            // keeps its low 6 bits.
            a.w[i] &= (std::uint64_t{1} << (k - 64 * i)) - 1;
        }
    }
}

std::uint64_t mpAdd(Mp& r, const Mp& a, const Mp& b)
{
    std::uint64_t carry = 0;
    for (unsigned i = 0; i < kMpWords; ++i) {
        const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint64_t>(s);
        carry = static_cast<std::uint64_t>(s >> 64);
    }
    return carry;
}

std::uint64_t mpSub(Mp& r, const Mp& a, const Mp& b)
{
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < kMpWords; ++i) {
        const u128 d = static_cast<u128>(a.w[i]) - b.w[i] - borrow;
        r.w[i] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 64) & 1;
    }
    return borrow;
}

std::uint64_t mpAddWord(Mp& r, const Mp& a, std::uint64_t v)
{
    Mp b{};
    b.w[0] = v;
    return mpAdd(r, a, b);
}

std::uint64_t mpSubWord(Mp& r, const Mp& a, std::uint64_t v)
{
    Mp b{};
    b.w[0] = v;
    return mpSub(r, a, b);
}

bool mpMul(Mp& r, const Mp& a, const Mp& b, unsigned nw)
{
    // Capped at 17 words, since the product of two such operands can fill all 34 words of an Mp.
    if (nw > kMpWords / 2) {
        nw = kMpWords / 2;
    }
    // Inputs wider than nw words would be cut: refuse them.
    for (unsigned i = nw; i < kMpWords; ++i) {
        if (a.w[i] != 0 || b.w[i] != 0) {
            return false;
        }
    }
    Mp t{};
    for (unsigned i = 0; i < nw; ++i) {
        std::uint64_t carry = 0;
        for (unsigned j = 0; j < nw; ++j) {
            // Cannot overflow: (2^64 - 1)^2 + 2 * (2^64 - 1) = 2^128 - 1.
            const u128 p = static_cast<u128>(a.w[i]) * b.w[j] + t.w[i + j] + carry;
            t.w[i + j] = static_cast<std::uint64_t>(p);
            carry = static_cast<std::uint64_t>(p >> 64);
        }
        t.w[i + nw] = carry;
    }
    r = t;
    return true;
}

void mpShiftLeft(Mp& r, const Mp& a, unsigned k)
{
    Mp t{};
    const unsigned ws = k / 64, bs = k % 64;
    for (unsigned i = ws; i < kMpWords; ++i) {
        t.w[i] = a.w[i - ws] << bs;
        // With bs = 0 the neighbour's shift would be by 64, which is undefined. For k = 70, ws = 1
        // and bs = 6; bits pushed past the top word are lost.
        if (bs != 0 && i > ws) {
            t.w[i] |= a.w[i - ws - 1] >> (64 - bs);
        }
    }
    r = t;
}

void mpShiftRight(Mp& r, const Mp& a, unsigned k)
{
    Mp t{};
    const unsigned ws = k / 64, bs = k % 64;
    for (unsigned i = 0; i + ws < kMpWords; ++i) {
        t.w[i] = a.w[i + ws] >> bs;
        if (bs != 0 && i + ws + 1 < kMpWords) {
            t.w[i] |= a.w[i + ws + 1] << (64 - bs);
        }
    }
    r = t;
}

std::uint64_t mpModWord(const Mp& a, std::uint64_t v)
{
    u128 rem = 0;
    for (int i = kMpWords - 1; i >= 0; --i) {
        // rem is below v, so it fits one word and moves up 64 bits without loss.
        rem = ((rem << 64) | a.w[i]) % v;
    }
    return static_cast<std::uint64_t>(rem);
}

bool mpDivMod(Mp* q, Mp* r, const Mp& a, const Mp& b)
{
    if (mpIsZero(b)) {
        return false;
    }
    Mp quo{}, rem{};
    // rem is below b before each step, so after doubling and taking the next bit it is below 2b
    // and one subtraction suffices. For 13 / 5, rem runs 1, 3, 6 - 5 = 1, 3, and only quotient bit
    // 1 is set: 2 remainder 3.
    for (int i = static_cast<int>(mpBitLength(a)) - 1; i >= 0; --i) {
        mpShiftLeft(rem, rem, 1);
        rem.w[0] |= mpTestBit(a, static_cast<unsigned>(i));
        if (mpCmp(rem, b) >= 0) {
            mpSub(rem, rem, b);
            mpSetBit(quo, static_cast<unsigned>(i));
        }
    }
    if (q != nullptr) {
        *q = quo;
    }
    if (r != nullptr) {
        *r = rem;
    }
    return true;
}

void mpModConst(Mp& r, const Mp& a, unsigned abits, const Mp& n, unsigned nbits)
{
    // The remainder stays below n < 2^nbits, so nbits + 1 bits (nw words) hold it between steps.
    const unsigned nw = nbits / 64 + 1;
    Mp rem{}, t{};
    for (int i = static_cast<int>(abits) - 1; i >= 0; --i) {
        std::uint64_t carry = mpTestBit(a, static_cast<unsigned>(i));
        for (unsigned j = 0; j < nw; ++j) {
            const std::uint64_t top = rem.w[j] >> 63;
            rem.w[j] = (rem.w[j] << 1) | carry;
            carry = top;
        }
        // The subtraction is done every time and its result chosen by mask, so the work depends on
        // abits and nw alone. With n = 5 and rem = 4, a next bit of 1 gives 9, and 9 - 5 = 4 is
        // taken.
        std::uint64_t borrow = 0;
        for (unsigned j = 0; j < nw; ++j) {
            const u128 d = static_cast<u128>(rem.w[j]) - n.w[j] - borrow;
            t.w[j] = static_cast<std::uint64_t>(d);
            borrow = static_cast<std::uint64_t>(d >> 64) & 1;
        }
        const std::uint64_t keep = 0 - borrow; // all ones when rem < n
        for (unsigned j = 0; j < nw; ++j) {
            rem.w[j] = (rem.w[j] & keep) | (t.w[j] & ~keep);
        }
    }
    r = rem;
    kvo::platform::secureZero(&rem, sizeof rem);
    kvo::platform::secureZero(&t, sizeof t);
}

namespace {

// Montgomery multiplication r = a*b/2^(64 nw) mod n (CIOS), all below n; r may alias a or b.
void montMul(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b, const std::uint64_t* n,
             std::uint64_t n0inv, unsigned nw)
{
    std::uint64_t t[kMpWords / 2 + 2] = {};
    for (unsigned i = 0; i < nw; ++i) {
        std::uint64_t carry = 0;
        for (unsigned j = 0; j < nw; ++j) {
            const u128 p = static_cast<u128>(a[j]) * b[i] + t[j] + carry;
            t[j] = static_cast<std::uint64_t>(p);
            carry = static_cast<std::uint64_t>(p >> 64);
        }
        u128 s = static_cast<u128>(t[nw]) + carry;
        t[nw] = static_cast<std::uint64_t>(s);
        t[nw + 1] = static_cast<std::uint64_t>(s >> 64);
        // mq is chosen so that adding mq * n makes the lowest word zero. Storing the later words
        // one place down then drops it, an exact division by 2^64.
        const std::uint64_t mq = t[0] * n0inv;
        u128 p = static_cast<u128>(mq) * n[0] + t[0];
        carry = static_cast<std::uint64_t>(p >> 64);
        for (unsigned j = 1; j < nw; ++j) {
            p = static_cast<u128>(mq) * n[j] + t[j] + carry;
            t[j - 1] = static_cast<std::uint64_t>(p);
            carry = static_cast<std::uint64_t>(p >> 64);
        }
        s = static_cast<u128>(t[nw]) + carry;
        t[nw - 1] = static_cast<std::uint64_t>(s);
        t[nw] = t[nw + 1] + static_cast<std::uint64_t>(s >> 64);
    }
    // t < 2n: one conditional subtraction, by mask.
    std::uint64_t d[kMpWords / 2 + 1];
    std::uint64_t borrow = 0;
    for (unsigned j = 0; j < nw; ++j) {
        const u128 x = static_cast<u128>(t[j]) - n[j] - borrow;
        d[j] = static_cast<std::uint64_t>(x);
        borrow = static_cast<std::uint64_t>(x >> 64) & 1;
    }
    // Keep t when t < n, that is when the subtraction borrowed past t's top word.
    const std::uint64_t keepT = 0 - (borrow & (t[nw] == 0 ? 1U : 0U));
    for (unsigned j = 0; j < nw; ++j) {
        r[j] = (t[j] & keepT) | (d[j] & ~keepT);
    }
}

} // namespace

bool mpModExp(Mp& r, const Mp& a, const Mp& e, unsigned ebits, const Mp& n)
{
    if ((n.w[0] & 1) == 0) {
        return false;
    }
    const unsigned nbits = mpBitLength(n);
    const unsigned nw = (nbits + 63) / 64;
    // With nw = 17, bit 128 * nw set below would be 2176, just past an Mp; a 1024-bit modulus
    // gives nw = 16 and bit 2048, which fits.
    if (nw == 0 || nw >= kMpWords / 2) {
        return false;
    }
    // -n^-1 mod 2^64 by Newton's iteration.
    std::uint64_t inv = 1;
    // For odd n, inv = 1 is right modulo 2, and each pass doubles the correct low bits: 2, 4, 8,
    // up to 64 after six.
    for (int i = 0; i < 6; ++i) {
        inv *= 2 - n.w[0] * inv;
    }
    const std::uint64_t n0inv = 0 - inv;
    // R mod n and R^2 mod n, R = 2^(64 nw), from the public modulus.
    Mp big{}, rr{}, one{};
    mpSetBit(big, 128 * nw);
    mpDivMod(nullptr, &rr, big, n);
    mpSetWord(one, 1);
    Mp am{}, acc{};
    // montMul reads only nw words, so a must have no bits above them.
    montMul(am.w, a.w, rr.w, n.w, n0inv, nw);    // a * R
    montMul(acc.w, one.w, rr.w, n.w, n0inv, nw); // R (one in Montgomery form)
    Mp t{};
    // Squares and multiplies for every exponent bit, keeping the product only where the bit is 1.
    // For e = 5 with ebits = 3, acc stands for a, a^2, a^5; leading zero bits leave it at 1.
    for (int i = static_cast<int>(ebits) - 1; i >= 0; --i) {
        montMul(acc.w, acc.w, acc.w, n.w, n0inv, nw);
        montMul(t.w, acc.w, am.w, n.w, n0inv, nw);
        const std::uint64_t mask = 0 - static_cast<std::uint64_t>(mpTestBit(e, static_cast<unsigned>(i)));
        for (unsigned j = 0; j < nw; ++j) {
            acc.w[j] ^= (acc.w[j] ^ t.w[j]) & mask;
        }
    }
    Mp out{};
    // Multiplying by plain 1 divides out R and leaves the ordinary residue.
    montMul(out.w, acc.w, one.w, n.w, n0inv, nw);
    r = out;
    return true;
}

void mpIsqrt(Mp& r, const Mp& a)
{
    Mp res{}, t{}, sq{};
    const unsigned bl = mpBitLength(a);
    // Tries root bits from the top, keeping each one whose square does not exceed a. For a = 10, 4
    // is rejected (16), then 2 and 3 are kept (4 and 9).
    for (int b = static_cast<int>(bl / 2); b >= 0; --b) {
        t = res;
        mpSetBit(t, static_cast<unsigned>(b));
        // mpMul refuses t once it needs an 18th word; its square would exceed any Mp, so the bit
        // rightly stays clear.
        if (!mpMul(sq, t, t)) {
            continue;
        }
        if (mpCmp(sq, a) <= 0) {
            res = t;
        }
    }
    r = res;
}

} // namespace algprov
