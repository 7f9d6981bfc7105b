// Table of live provider contexts. A handle is the slot index combined with the slot's
// generation (so a freed and reused slot does not revive old handles), XORed with a fixed mask.
// Lookups read the table without a lock; entering and removing contexts take a small lock that
// guards the free list only.
#include "csp_handles_impl.h"

#include <platform/entropy_sources.h>

#include <atomic>
#include <mutex>
#include <new>

namespace algprov {
namespace {

constexpr std::uint64_t kMask = 0x5A3C96E1u;
constexpr unsigned kSlotBits = 12;
constexpr unsigned kChunkBits = 12;
constexpr std::uint32_t kSlotsPerChunk = 1u << kSlotBits;
constexpr std::uint32_t kChunks = 1u << kChunkBits;
constexpr std::uint64_t kIndexMask = (1u << (kSlotBits + kChunkBits)) - 1;

struct Slot
{
    // generation << 8 | kind while live; 0 while free.
    std::atomic<std::uint64_t> tag{0};
    std::atomic<void*> ctx{nullptr};
    std::uint32_t generation = 0; // guarded by the free-list lock
    std::uint32_t nextFree = 0;   // index + 1 of the next free slot, 0 for none
};

struct Table
{
    std::atomic<Slot*> chunks[kChunks] = {};
    std::mutex lock;
    std::uint32_t freeHead = 0; // index + 1
    std::uint32_t used = 0;     // slots handed out at least once
};

Table& table();

// Held across forks, so a forked child finds the free list whole and the lock free: a child may
// make contexts whatever its parent's threads were doing.
std::mutex& freeListLock()
{
    return table().lock;
}

// Lives until the process ends: handles may be looked up from destructors of other libraries.
Table& table()
{
    static Table* const t = [] {
        auto* made = new Table;
        kvo::platform::holdAcrossForks<freeListLock>();
        return made;
    }();
    return *t;
}

Slot* slotAt(Table& t, std::uint64_t index) noexcept
{
    Slot* chunk = t.chunks[index >> kSlotBits].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : &chunk[index & (kSlotsPerChunk - 1)];
}

// The slot a handle names when it is live with that kind.
Slot* liveSlot(CSPHandle h, CtxKind kind, std::uint64_t& tag) noexcept
{
    if (h == 0) {
        return nullptr;
    }
    const std::uint64_t v = static_cast<std::uint64_t>(h) ^ kMask;
    const std::uint64_t index = v & 0xFFFFFFFFu;
    if (index > kIndexMask) {
        return nullptr;
    }
    Slot* s = slotAt(table(), index);
    if (s == nullptr) {
        return nullptr;
    }
    tag = (v >> 32) << 8 | static_cast<std::uint8_t>(kind);
    return s->tag.load(std::memory_order_acquire) == tag ? s : nullptr;
}

} // namespace

CSPHandle handleRegister(CtxKind kind, void* ctx) noexcept
{
    Table& t = table();
    const std::lock_guard<std::mutex> guard(t.lock);
    std::uint32_t index;
    Slot* s;
    if (t.freeHead != 0) {
        index = t.freeHead - 1;
        s = slotAt(t, index);
        t.freeHead = s->nextFree;
    } else {
        if (t.used == kChunks * kSlotsPerChunk) {
            return 0;
        }
        index = t.used;
        if ((index & (kSlotsPerChunk - 1)) == 0) {
            Slot* chunk = new (std::nothrow) Slot[kSlotsPerChunk];
            if (chunk == nullptr) {
                return 0;
            }
            t.chunks[index >> kSlotBits].store(chunk, std::memory_order_release);
        }
        ++t.used;
        s = slotAt(t, index);
    }
    // A generation of 0 would let the first handle of slot 0 be the zero handle.
    if (++s->generation == 0) {
        s->generation = 1;
    }
    s->nextFree = 0;
    s->ctx.store(ctx, std::memory_order_relaxed);
    s->tag.store(static_cast<std::uint64_t>(s->generation) << 8 | static_cast<std::uint8_t>(kind),
                 std::memory_order_release);
    return static_cast<CSPHandle>((static_cast<std::uint64_t>(s->generation) << 32 | index) ^ kMask);
}

void* handleLookup(CSPHandle h, CtxKind kind) noexcept
{
    std::uint64_t tag;
    Slot* s = liveSlot(h, kind, tag);
    return s == nullptr ? nullptr : s->ctx.load(std::memory_order_acquire);
}

void* handleRelease(CSPHandle h, CtxKind kind) noexcept
{
    Table& t = table();
    const std::lock_guard<std::mutex> guard(t.lock);
    std::uint64_t tag;
    Slot* s = liveSlot(h, kind, tag);
    if (s == nullptr) {
        return nullptr;
    }
    void* ctx = s->ctx.load(std::memory_order_relaxed);
    s->tag.store(0, std::memory_order_release);
    s->ctx.store(nullptr, std::memory_order_relaxed);
    const std::uint64_t index = (static_cast<std::uint64_t>(h) ^ kMask) & 0xFFFFFFFFu;
    s->nextFree = t.freeHead;
    t.freeHead = static_cast<std::uint32_t>(index) + 1;
    return ctx;
}

} // namespace algprov
