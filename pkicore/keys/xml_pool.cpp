#include "xml_pool.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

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

#else

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargestSlot = 512;
constexpr std::size_t kClasses = kLargestSlot / kGrain;
constexpr std::size_t kBlockBytes = 64 * 1024;

struct FreeSlot
{
    FreeSlot* next;
};

// Slots of one size class are carved from 64 KiB blocks and threaded on a free list. Blocks are
// kept for the process: a tree that was parsed once is likely parsed again.
class SlotPool
{
public:
    void* allocate(std::size_t size)
    {
        const std::size_t cls = (size + kGrain - 1) / kGrain - 1;
        const std::lock_guard<std::mutex> lock(mutex_);
        FreeSlot*& head = free_[cls];
        if (head == nullptr) {
            carve(cls);
        }
        FreeSlot* slot = head;
        head = slot->next;
        return slot;
    }

    void release(void* p, std::size_t size) noexcept
    {
        const std::size_t cls = (size + kGrain - 1) / kGrain - 1;
        auto* slot = static_cast<FreeSlot*>(p);
        const std::lock_guard<std::mutex> lock(mutex_);
        slot->next = free_[cls];
        free_[cls] = slot;
    }

private:
    void carve(std::size_t cls)
    {
        const std::size_t slotBytes = (cls + 1) * kGrain;
        blocks_.reserve(blocks_.size() + 1);
        auto* block = static_cast<unsigned char*>(::operator new(kBlockBytes));
        blocks_.push_back(block);
        FreeSlot* head = nullptr;
        for (std::size_t at = kBlockBytes / slotBytes; at-- > 0;) {
            auto* slot = reinterpret_cast<FreeSlot*>(block + at * slotBytes);
            slot->next = head;
            head = slot;
        }
        free_[cls] = head;
    }

    std::mutex mutex_;
    std::array<FreeSlot*, kClasses> free_{};
    std::vector<unsigned char*> blocks_;
};

SlotPool& pool()
{
    // Never destroyed: trees may still be freed while the process ends.
    static SlotPool* const instance = new SlotPool();
    return *instance;
}

} // namespace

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
    pool().release(p, size);
}

#endif

} // namespace kvo::xml
