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

ReleaseBatch::ReleaseBatch() noexcept = default;

ReleaseBatch::~ReleaseBatch() = default;

#else

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargestSlot = 512;
constexpr std::size_t kClasses = kLargestSlot / kGrain;
constexpr std::size_t kBlockBytes = 64 * 1024;
// Blocks are cut from regions mapped straight from the system, growing from 1 MiB to 16 MiB: a
// small document keeps a small footprint, and a large one takes its memory in a few big steps
// instead of one page fault per 4 KiB page, which dominated the first parse of a large tree.
constexpr std::size_t kFirstRegionBytes = 1u << 20;
constexpr std::size_t kLargestRegionBytes = 16u << 20;
constexpr std::size_t kHugePageBytes = 2u << 20;

struct FreeSlot
{
    FreeSlot* next;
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
        const std::size_t align = bytes >= kHugePageBytes ? kHugePageBytes : 0;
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
            b.at = regions_.takeBlock();
            b.end = b.at + kBlockBytes / slotBytes * slotBytes;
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

private:
    struct Bump
    {
        unsigned char* at = nullptr;
        unsigned char* end = nullptr;
    };

    ShortLock lock_;
    std::array<FreeSlot*, kClasses> free_{};
    std::array<Bump, kClasses> bump_{};
    RegionSource regions_;
};

SlotPool& pool()
{
    // Never destroyed: trees may still be freed while the process ends.
    static SlotPool* const instance = new SlotPool();
    return *instance;
}

// The slots a thread gives back while a ReleaseBatch lives on it.
struct ThreadBatch
{
    int depth = 0;
    SlotPool::Chains chains{};
};

thread_local ThreadBatch t_batch;

} // namespace

ReleaseBatch::ReleaseBatch() noexcept
{
    ++t_batch.depth;
}

ReleaseBatch::~ReleaseBatch()
{
    ThreadBatch& b = t_batch;
    if (--b.depth == 0) {
        pool().releaseChains(b.chains);
    }
}

void* poolAllocate(std::size_t size)
{
    if (size == 0 || size > kLargestSlot) {
        return ::operator new(size);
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
    ThreadBatch& b = t_batch;
    if (b.depth > 0) {
        SlotPool::Chain& c = b.chains[(size + kGrain - 1) / kGrain - 1];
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
