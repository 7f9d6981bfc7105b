#include "xml_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <platform/memory_regions.h>

#if defined(__SANITIZE_ADDRESS__)
#define KVO_XML_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVO_XML_POOL_OFF 1
#endif
#endif

namespace kvo::xml {

#ifdef KVO_XML_POOL_OFF

void* poolAllocate(std::size_t size)
{
    return ::operator new(size);
}

void poolRelease(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}

DocumentScope::DocumentScope() : outer_(nullptr), own_(nullptr) {}

long documentStoresAlive()
{
    return -1;
}

DocumentScope::~DocumentScope() = default;

ReleaseBatch::ReleaseBatch() noexcept = default;

ReleaseBatch::~ReleaseBatch() = default;

#else

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargestSlot = 512;
constexpr std::size_t kClasses = kLargestSlot / kGrain;
// Blocks start on a multiple of their size, so the head of the block an object lies in is found
// from the object's address alone.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kHeadBytes = 64;
// Blocks are cut from regions mapped straight from the system, growing from 1 MiB to 16 MiB: a
// small document keeps a small footprint, and a large one takes its memory in a few big steps
// instead of one page fault per 4 KiB page, which dominated the first parse of a large tree.
constexpr std::size_t kFirstRegionBytes = 1u << 20;
constexpr std::size_t kLargestRegionBytes = 16u << 20;
constexpr std::size_t kHugePageBytes = 2u << 20;
// The live count of a store while its scope is open: far above any count of objects, so objects
// freed during the parse (on any thread) never bring it to zero before the scope has ended.
constexpr std::int64_t kOpenHold = std::int64_t{1} << 62;

struct FreeSlot
{
    FreeSlot* next;
};

struct DocumentStore;

// The first bytes of every block: the document store it belongs to (null for slot blocks), and
// the next block of that store.
struct BlockHead
{
    DocumentStore* store;
    BlockHead* next;
};
static_assert(sizeof(BlockHead) <= kHeadBytes);

BlockHead* headOf(const void* p)
{
    return reinterpret_cast<BlockHead*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockBytes - 1));
}

std::atomic<long> g_storesAlive{0};

// Objects made during one parse, one after another in blocks of their own. Only the thread whose
// scope opened it takes from it; objects may be given back on any thread.
struct DocumentStore
{
    std::atomic<std::int64_t> live{kOpenHold};
    // Objects made and not given back on the owning thread while the scope is open; added to the
    // live count when it ends.
    std::int64_t made = 0;
    BlockHead* blocks = nullptr;
    unsigned char* at = nullptr;
    unsigned char* end = nullptr;
};

// Regions mapped for blocks; kept for the process, like the blocks cut from them.
class RegionSource
{
public:
    unsigned char* takeBlock()
    {
        if (at_ == end_) {
            mapRegion();
        }
        unsigned char* block = at_;
        at_ += kBlockBytes;
        return block;
    }

private:
    void mapRegion()
    {
        const std::size_t bytes = next_;
        if (next_ < kLargestRegionBytes) {
            next_ *= 2;
        }
        // Regions of 2 MiB and more start on a 2 MiB boundary and may use huge pages where the
        // system allows them on request.
        const std::size_t align = bytes >= kHugePageBytes ? kHugePageBytes : kBlockBytes;
        auto* base = static_cast<unsigned char*>(kvo::platform::mapRegion(bytes, align));
        if (base == nullptr) {
            throw std::bad_alloc();
        }
        at_ = base;
        end_ = base + bytes;
    }

    unsigned char* at_ = nullptr;
    unsigned char* end_ = nullptr;
    std::size_t next_ = kFirstRegionBytes;
};

// The pool's lock: what it guards is a few loads and stores, so a thread that finds it taken
// yields and tries again instead of sleeping in the kernel.
class ShortLock
{
public:
    void lock() noexcept
    {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        }
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// Slots of one size class come first from the class's free list, else from the unused end of its
// newest block. Slots are handed out without touching memory beyond the one slot, and the next
// free slot is fetched ahead: a tree's slots are cold by the time a new parse reuses them.
// Blocks of document stores that have ended are kept for the next stores.
class SlotPool
{
public:
    void* allocate(std::size_t size)
    {
        const std::size_t cls = (size + kGrain - 1) / kGrain - 1;
        const std::lock_guard<ShortLock> lock(lock_);
        FreeSlot*& head = free_[cls];
        if (head != nullptr) {
            FreeSlot* slot = head;
            head = slot->next;
            if (head != nullptr) {
                __builtin_prefetch(head, 1);
            }
            return slot;
        }
        const std::size_t slotBytes = (cls + 1) * kGrain;
        Bump& b = bump_[cls];
        if (b.end - b.at < static_cast<std::ptrdiff_t>(slotBytes)) {
            BlockHead* h = takeBlockLocked(nullptr);
            b.at = reinterpret_cast<unsigned char*>(h) + kHeadBytes;
            b.end = b.at + (kBlockBytes - kHeadBytes) / slotBytes * slotBytes;
        }
        void* slot = b.at;
        b.at += slotBytes;
        return slot;
    }

    void release(void* p, std::size_t size) noexcept
    {
        const std::size_t cls = (size + kGrain - 1) / kGrain - 1;
        auto* slot = static_cast<FreeSlot*>(p);
        const std::lock_guard<ShortLock> lock(lock_);
        slot->next = free_[cls];
        free_[cls] = slot;
    }

    // Chains of free slots per size class, each given as its first and last slot.
    struct Chain
    {
        FreeSlot* head = nullptr;
        FreeSlot* tail = nullptr;
    };
    using Chains = std::array<Chain, kClasses>;

    void releaseChains(Chains& chains) noexcept
    {
        const std::lock_guard<ShortLock> lock(lock_);
        for (std::size_t cls = 0; cls < kClasses; ++cls) {
            Chain& c = chains[cls];
            if (c.head != nullptr) {
                c.tail->next = free_[cls];
                free_[cls] = c.head;
                c = Chain{};
            }
        }
    }

    // A block for a document store (or for slots when store is null), its head filled in.
    BlockHead* takeBlock(DocumentStore* store)
    {
        const std::lock_guard<ShortLock> lock(lock_);
        return takeBlockLocked(store);
    }

    // The blocks of a store whose objects have all gone, chained through their heads.
    void giveBlocks(BlockHead* first) noexcept
    {
        if (first == nullptr) {
            return;
        }
        BlockHead* last = first;
        while (last->next != nullptr) {
            last = last->next;
        }
        const std::lock_guard<ShortLock> lock(lock_);
        last->next = spare_;
        spare_ = first;
    }

private:
    struct Bump
    {
        unsigned char* at = nullptr;
        unsigned char* end = nullptr;
    };

    BlockHead* takeBlockLocked(DocumentStore* store)
    {
        BlockHead* h = spare_;
        if (h != nullptr) {
            spare_ = h->next;
        } else {
            h = reinterpret_cast<BlockHead*>(regions_.takeBlock());
        }
        h->store = store;
        h->next = nullptr;
        return h;
    }

    ShortLock lock_;
    std::array<FreeSlot*, kClasses> free_{};
    std::array<Bump, kClasses> bump_{};
    BlockHead* spare_ = nullptr;
    RegionSource regions_;
};

SlotPool& pool()
{
    // Never destroyed: trees may still be freed while the process ends.
    static SlotPool* const instance = new SlotPool();
    return *instance;
}

// What one thread keeps: the store its innermost document scope opened, and while a ReleaseBatch
// lives, the objects it gave back to one store, not yet counted there. Read at every allocation
// and release of a parse and a tree's end, so it sits in the initial thread storage block (a few
// words), reached without a call.
struct ThreadState
{
    DocumentStore* open = nullptr;
    DocumentStore* pendingStore = nullptr;
    std::int64_t pending = 0;
    int depth = 0;
};

__attribute__((tls_model("initial-exec"))) thread_local ThreadState t_state;

// The slots the thread gave back while a ReleaseBatch lives.
thread_local SlotPool::Chains t_chains{};

void endStore(DocumentStore* s) noexcept
{
    pool().giveBlocks(s->blocks);
    delete s;
    g_storesAlive.fetch_sub(1, std::memory_order_relaxed);
}

// Takes n objects off the store's live count; the store ends with its last object.
void dropLive(DocumentStore* s, std::int64_t n) noexcept
{
    if (s->live.fetch_sub(n, std::memory_order_acq_rel) == n) {
        endStore(s);
    }
}

void flushPending(ThreadState& t) noexcept
{
    if (t.pendingStore != nullptr) {
        DocumentStore* s = t.pendingStore;
        const std::int64_t n = t.pending;
        t.pendingStore = nullptr;
        t.pending = 0;
        dropLive(s, n);
    }
}

void* storeAllocate(DocumentStore* s, std::size_t size)
{
    const std::size_t bytes = (size + kGrain - 1) / kGrain * kGrain;
    if (s->end - s->at < static_cast<std::ptrdiff_t>(bytes)) {
        BlockHead* h = pool().takeBlock(s);
        h->next = s->blocks;
        s->blocks = h;
        s->at = reinterpret_cast<unsigned char*>(h) + kHeadBytes;
        s->end = reinterpret_cast<unsigned char*>(h) + kBlockBytes;
    }
    void* p = s->at;
    s->at += bytes;
    ++s->made;
    return p;
}

void storeRelease(DocumentStore* s) noexcept
{
    ThreadState& t = t_state;
    if (s == t.open) {
        --s->made;
        return;
    }
    if (t.depth > 0) {
        if (s != t.pendingStore) {
            flushPending(t);
            t.pendingStore = s;
        }
        ++t.pending;
        return;
    }
    dropLive(s, 1);
}

} // namespace

long documentStoresAlive()
{
    return g_storesAlive.load(std::memory_order_relaxed);
}

DocumentScope::DocumentScope() : outer_(t_state.open), own_(new DocumentStore())
{
    g_storesAlive.fetch_add(1, std::memory_order_relaxed);
    t_state.open = static_cast<DocumentStore*>(own_);
}

DocumentScope::~DocumentScope()
{
    auto* s = static_cast<DocumentStore*>(own_);
    t_state.open = static_cast<DocumentStore*>(outer_);
    // The hold becomes the count of the objects still alive.
    const std::int64_t change = kOpenHold - s->made;
    dropLive(s, change);
}

ReleaseBatch::ReleaseBatch() noexcept
{
    ++t_state.depth;
}

ReleaseBatch::~ReleaseBatch()
{
    ThreadState& t = t_state;
    if (--t.depth == 0) {
        flushPending(t);
        pool().releaseChains(t_chains);
    }
}

void* poolAllocate(std::size_t size)
{
    if (size == 0 || size > kLargestSlot) {
        return ::operator new(size);
    }
    if (DocumentStore* s = t_state.open) {
        return storeAllocate(s, size);
    }
    return pool().allocate(size);
}

void poolRelease(void* p, std::size_t size) noexcept
{
    if (p == nullptr) {
        return;
    }
    if (size == 0 || size > kLargestSlot) {
        ::operator delete(p);
        return;
    }
    if (DocumentStore* s = headOf(p)->store) {
        storeRelease(s);
        return;
    }
    ThreadState& b = t_state;
    if (b.depth > 0) {
        SlotPool::Chain& c = t_chains[(size + kGrain - 1) / kGrain - 1];
        auto* slot = static_cast<FreeSlot*>(p);
        slot->next = c.head;
        c.head = slot;
        if (c.tail == nullptr) {
            c.tail = slot;
        }
        return;
    }
    pool().release(p, size);
}

#endif

void** poolResizeSlots(void** block, int& capacity, int slots)
{
    int room = slots;
    if (slots > capacity) {
        // At least doubled, as the general heap's version grows, so appending stays cheap.
        const long long doubled = 2LL * capacity;
        room = static_cast<int>(
            std::min<long long>(std::max<long long>(slots, doubled), TCNSCollection::kMaxLimit));
    }
    void** fresh = nullptr;
    if (room > 0) {
        fresh = static_cast<void**>(poolAllocate(static_cast<std::size_t>(room) * sizeof(void*)));
        const int keep = std::min(capacity, room);
        if (keep > 0) {
            std::memcpy(fresh, block, static_cast<std::size_t>(keep) * sizeof(void*));
        }
    }
    if (block != nullptr) {
        poolRelease(block, static_cast<std::size_t>(capacity) * sizeof(void*));
    }
    capacity = room;
    return fresh;
}

} // namespace kvo::xml
