// The process's fixed-base tables of DSTU 4145 base points, one per parameter set (field, A, B, n,
// base point) whose order is known to be the prime n: the standard curves, and parameters that
// passed the checks of a parameter set call. Every context with such parameters shares the one
// table, built on its first use; the entries live until the process ends.
#include "dstu_impl.h"

#include "dstu_curves_impl.h"

#include <platform/secure_zero.h>

#include <mutex>
#include <new>

namespace algprov {

struct DstuBaseEntry
{
    unsigned m = 0, k1 = 0, k2 = 0, k3 = 0, a = 0;
    Fe b, px, py;
    Mp n;
    unsigned nbits = 0;
    std::once_flag built;
    bool ok = false; // set once, inside the once
    EcBaseTable table;
};

namespace {

// A bound on memory for a process that checks many parameter sets: beyond it the rest use the
// ladder. The standard curves count too.
constexpr unsigned kMaxEntries = 16;

struct Registry
{
    std::mutex lock;
    DstuBaseEntry* entries[kMaxEntries] = {};
    unsigned count = 0;
};

// Lives until the process ends: contexts keep plain pointers to the entries.
Registry& registry()
{
    static Registry* const r = new Registry;
    return *r;
}

bool matches(const DstuBaseEntry& e, const EcCurve& c, const Mp& n, const EcPoint& p)
{
    const Gf2mField& f = c.f;
    return e.m == f.m && e.k1 == f.k1 && e.k2 == f.k2 && e.k3 == f.k3 && e.a == c.a && feEqual(f, e.b, c.b) &&
           mpCmp(e.n, n) == 0 && feEqual(f, e.px, p.x) && feEqual(f, e.py, p.y);
}

// True when the parameters are those of a standard curve, whose base points have prime order n.
bool isStandard(const EcCurve& c, const Mp& n, const EcPoint& p)
{
    const Gf2mField& f = c.f;
    for (const DstuStdCurve& s : kDstuStdCurves) {
        if (s.m != f.m || s.k1 != f.k1 || s.k2 != f.k2 || s.k3 != f.k3 || s.a != c.a) {
            continue;
        }
        Fe b, px, py;
        Mp sn;
        if (feFromBytes(f, b, s.b.p, s.b.n) && feFromBytes(f, px, s.px.p, s.px.n) &&
            feFromBytes(f, py, s.py.p, s.py.n) && mpFromBytes(sn, s.n.p, s.n.n) && feEqual(f, b, c.b) &&
            mpCmp(sn, n) == 0 && feEqual(f, px, p.x) && feEqual(f, py, p.y)) {
            return true;
        }
    }
    return false;
}

} // namespace

DstuBaseEntry* dstuBaseEntry(const EcCurve& c, const Mp& n, const EcPoint& p, bool checked)
{
    if (p.inf) {
        return nullptr;
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    for (unsigned i = 0; i < r.count; ++i) {
        if (matches(*r.entries[i], c, n, p)) {
            return r.entries[i];
        }
    }
    if (r.count == kMaxEntries || (!checked && !isStandard(c, n, p))) {
        return nullptr;
    }
    auto* e = new (std::nothrow) DstuBaseEntry;
    if (e == nullptr) {
        return nullptr;
    }
    e->m = c.f.m;
    e->k1 = c.f.k1;
    e->k2 = c.f.k2;
    e->k3 = c.f.k3;
    e->a = c.a;
    e->b = c.b;
    e->px = p.x;
    e->py = p.y;
    e->n = n;
    e->nbits = mpBitLength(n);
    r.entries[r.count++] = e;
    return e;
}

const EcBaseTable* dstuBaseTable(DstuBaseEntry* entry, const EcCurve& c)
{
    if (entry == nullptr) {
        return nullptr;
    }
    // Threads that meet a table still being built wait for it; a failed build leaves the ladder.
    std::call_once(entry->built, [&] {
        EcPoint p;
        p.x = entry->px;
        p.y = entry->py;
        p.inf = false;
        entry->ok = ecBaseTableBuild(c, entry->table, p, entry->nbits);
    });
    return entry->ok ? &entry->table : nullptr;
}

void dstuMulBase(const DstuCtx& ctx, EcPoint& r, const Mp& k, unsigned bits, bool belowN)
{
    const EcBaseTable* t = dstuBaseTable(ctx.base, ctx.curve);
    if (t == nullptr) {
        ecMulConst(ctx.curve, r, ctx.p, k, bits);
        return;
    }
    if (belowN) {
        ecMulBase(ctx.curve, r, *t, k);
        return;
    }
    // The base point has order n, so k P = (k mod n) P; the reduction runs over `bits` bits
    // whatever k's value.
    Mp reduced;
    mpModConst(reduced, k, bits, ctx.n, ctx.nbits);
    ecMulBase(ctx.curve, r, *t, reduced);
    kvo::platform::secureZero(&reduced, sizeof reduced);
}

} // namespace algprov
