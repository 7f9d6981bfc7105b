// Freed-memory scans: the free hook of AddressSanitizer where it runs, and otherwise free and
// realloc of the program itself, which look at a block before the C library's own release it; and
// tables of steps run under them. Nothing the hooks run allocates, so they may run in any thread
// at any time, before main included.
#include <testsupport/freed_memory.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstring>

namespace testsupport {
namespace {

struct Needle
{
    std::uint8_t bytes[FreedMemoryScan::kMaxNeedleLength];
    std::size_t length;
};

// Written only while no scan is on; read by the hooks only while one is.
Needle gNeedles[FreedMemoryScan::kMaxNeedles];
std::size_t gNeedleCount = 0;
std::atomic<int> gHits[FreedMemoryScan::kMaxNeedles];
std::atomic<long> gSeen{0};
std::atomic<bool> gOn{false};
std::atomic<bool> gClaimed{false};

void inspect(const void* p, std::size_t size) noexcept
{
    if (p == nullptr || !gOn.load(std::memory_order_acquire)) {
        return;
    }
    gSeen.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < gNeedleCount; ++i) {
        if (memmem(p, size, gNeedles[i].bytes, gNeedles[i].length) != nullptr) {
            gHits[i].fetch_add(1, std::memory_order_relaxed);
        }
    }
}

} // namespace
} // namespace testsupport

// Under the sanitizers their run time owns malloc and free: the freed blocks are seen through its hooks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace testsupport {
namespace {

void onMalloc(const volatile void*, std::size_t) {}

void onFree(const volatile void* p)
{
    inspect(const_cast<const void*>(p), __sanitizer_get_allocated_size(p));
}

bool installHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}

} // namespace
} // namespace testsupport

#else

extern "C" {
void __libc_free(void* p);
void* __libc_malloc(std::size_t n);
void* __libc_realloc(void* p, std::size_t n);

void free(void* p) noexcept
{
    testsupport::inspect(p, p != nullptr ? malloc_usable_size(p) : 0);
    __libc_free(p);
}

// The C library's realloc releases a moved block inside itself; while a scan is on, a block that
// changes size always moves here, through free.
void* realloc(void* p, std::size_t n) noexcept
{
    if (p == nullptr || n == 0 || !testsupport::gOn.load(std::memory_order_acquire)) {
        if (p != nullptr && n == 0) {
            free(p);
            return nullptr;
        }
        return __libc_realloc(p, n);
    }
    void* moved = __libc_malloc(n);
    if (moved == nullptr) {
        return nullptr;
    }
    const std::size_t old = malloc_usable_size(p);
    std::memcpy(moved, p, old < n ? old : n);
    free(p);
    return moved;
}
}

namespace testsupport {
namespace {

bool installHooks()
{
    return true;
}

} // namespace
} // namespace testsupport

#endif

namespace testsupport {

FreedMemoryScan::FreedMemoryScan(const std::vector<std::vector<std::uint8_t>>& needles)
{
    if (gClaimed.exchange(true)) {
        ADD_FAILURE() << "another freed-memory scan is on";
        return;
    }
    if (!installHooks()) {
        ADD_FAILURE() << "the allocator's free hook could not be installed";
        return;
    }
    if (needles.size() > kMaxNeedles) {
        ADD_FAILURE() << "too many needles: " << needles.size();
        return;
    }
    for (std::size_t i = 0; i < needles.size(); ++i) {
        if (needles[i].empty() || needles[i].size() > kMaxNeedleLength) {
            ADD_FAILURE() << "needle " << i << " has " << needles[i].size() << " bytes";
            return;
        }
        std::memcpy(gNeedles[i].bytes, needles[i].data(), needles[i].size());
        gNeedles[i].length = needles[i].size();
        gHits[i].store(0);
    }
    gNeedleCount = needles.size();
    gSeen.store(0);
    gOn.store(true, std::memory_order_release);
}

FreedMemoryScan::~FreedMemoryScan()
{
    gOn.store(false, std::memory_order_release);
    gNeedleCount = 0;
    std::memset(gNeedles, 0, sizeof gNeedles);
    gClaimed.store(false);
}

int FreedMemoryScan::hits(std::size_t i) const
{
    return i < gNeedleCount ? gHits[i].load() : 0;
}

long FreedMemoryScan::blocksSeen() const
{
    return gSeen.load();
}

void expectNoFreedBlockHolds(const std::vector<ScanNeedle>& needles, const std::vector<ScanRow>& rows)
{
    std::vector<std::vector<std::uint8_t>> bytes;
    bytes.reserve(needles.size());
    for (const ScanNeedle& needle : needles) {
        bytes.push_back(needle.bytes);
    }
    for (const ScanRow& row : rows) {
        SCOPED_TRACE(row.name);
        const FreedMemoryScan scan(bytes);
        row.run();
        EXPECT_GT(scan.blocksSeen(), 0);
        for (std::size_t i = 0; i < needles.size(); ++i) {
            EXPECT_EQ(scan.hits(i), 0) << needles[i].name;
        }
    }
}

} // namespace testsupport
