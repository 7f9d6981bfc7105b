// Heap statistics of the C run time's allocator, printed to the debug output or the journal.
#include "baselib/journal.h"

#include "journal_impl.h"

#include <platform/process_info.h>

#include <atomic>
#include <cstdio>

namespace {

// The printing functions and the getLast...Delta functions keep separate baselines, so neither
// group disturbs the other's deltas. All start at 0, so the first delta is the whole amount.
std::atomic<int> g_lastPrintedSize{0};
std::atomic<int> g_lastPrintedCount{0};
std::atomic<int> g_lastDeltaSize{0};
std::atomic<int> g_lastDeltaCount{0};

// Caps instead of wrapping to a negative number: 3 GiB reads as 2147483647. While the amount stays
// above the cap, deltas read 0.
int clampInt(std::uint64_t v)
{
    return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(v);
}
std::uint32_t clampU32(std::uint64_t v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// The allocator keeps no count of blocks in use; the mapped large blocks are the one count it has.
void fillStatus(THeapStatus* s)
{
    // One reading feeds all fields, so they describe the same moment. Fields not set below, such
    // as Overhead, stay 0.
    const kvo::platform::HeapCounters c = kvo::platform::heapCounters();
    *s = THeapStatus{};
    s->TotalAddrSpace = clampU32(c.arena + c.mapped);
    s->TotalCommitted = clampU32(c.arena + c.mapped);
    s->TotalAllocated = clampU32(c.inUse);
    s->TotalFree = clampU32(c.freeTotal);
    s->FreeSmall = clampU32(c.freeSmall);
    s->FreeBig = clampU32(c.freeTotal - c.freeSmall);
    s->Unused = clampU32(c.releasable);
    s->HeapErrorCode = 0;
}

} // namespace

extern "C" {

int getAllocMem(void)
{
    return clampInt(kvo::platform::heapCounters().inUse);
}

int getAllocCount(void)
{
    return clampInt(kvo::platform::heapCounters().mappedBlocks);
}

int getLastAllocMemDelta(void)
{
    const int now = getAllocMem();
    // The exchange fetches the old baseline and stores the new one in one step. Readings of 1000,
    // 1500 and 1200 return 1000, 500 and -300.
    return now - g_lastDeltaSize.exchange(now);
}

int getLastAllocCountDelta(void)
{
    const int now = getAllocCount();
    return now - g_lastDeltaCount.exchange(now);
}

int dbgPrintAllocSize(const char* title)
{
    const int size = getAllocMem();
    // The exchange is an argument and so runs even when the debug mask drops the text: the
    // baseline moves with every call, printed or not.
    csOutDbgText(static_cast<int>(BXL_DBG_HEAP), "%s, allocated size = %d, delta = %d",
                 title != nullptr ? title : "", size, size - g_lastPrintedSize.exchange(size));
    return size;
}

int dbgPrintAllocCount(const char* title)
{
    const int count = getAllocCount();
    csOutDbgText(static_cast<int>(BXL_DBG_HEAP), "%s, allocated count = %d, delta = %d",
                 title != nullptr ? title : "", count, count - g_lastPrintedCount.exchange(count));
    return count;
}

// Shares its baselines with dbgPrintAllocSize and dbgPrintAllocCount, so each delta runs from the
// latest call of either kind. The result is the count, not the size.
int dbgPrintAllocSizeCount(const char* title)
{
    const int size = getAllocMem();
    const int count = getAllocCount();
    csOutDbgText(static_cast<int>(BXL_DBG_HEAP), "%s, size= %d, dmem= %d, count= %d, dcnt= %d",
                 title != nullptr ? title : "", size, size - g_lastPrintedSize.exchange(size), count,
                 count - g_lastPrintedCount.exchange(count));
    return count;
}

uint32_t getHeapStat(THeapStatus* status)
{
    // Null gives 8 and nothing is written.
    if (status == nullptr) {
        return 8;
    }
    fillStatus(status);
    return status->HeapErrorCode;
}

bool dbgCheckHeap(const char*)
{
    THeapStatus s;
    fillStatus(&s);
    return s.HeapErrorCode == 0;
}

bool dbgCheckHeapP(const char*, ...)
{
    return dbgCheckHeap(nullptr);
}

uint32_t logHeapPars(const char* title, bool toDebug)
{
    THeapStatus s;
    fillStatus(&s);
    char line[8192];
    // A text beyond 8191 characters is cut at the end, so a very long title costs the figures, not
    // memory.
    std::snprintf(
        line, sizeof line,
        "%s.TotalAddrSpace=%u, TotalAllocated=%u, TotalFree=%u, FreeSmall=%u, FreeBig=%u, Unused=%u, "
        "Overhead=%u, HeapErrorCode=%u",
        title != nullptr ? title : "", s.TotalAddrSpace, s.TotalAllocated, s.TotalFree, s.FreeSmall,
        s.FreeBig, s.Unused, s.Overhead, s.HeapErrorCode);
    if (toDebug) {
        csOutDbgText(static_cast<int>(BXL_DBG_HEAP), "%s", line);
    } else {
        csHLogFmtText(3, "%s", line);
    }
    return s.HeapErrorCode;
}

} // extern "C"
