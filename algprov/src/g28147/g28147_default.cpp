// The process-wide default GOST 28147 S-block that contexts, the hash and the generator use when
// the caller gives none, with its expanded table.
#include <algprov/g28147.h>

#include "g28147_impl.h"
#include "g28147_sblocks_impl.h"

#include <cstring>

namespace algprov::g28147 {
namespace {

// Changed without a lock: the default is set at start-up, before contexts are made on other
// threads.
alignas(64) std::uint32_t gDefaultTable[kTableWords] = {};

// The table is usable from load on (a generator seeded with a given key before start-up reads
// it); start-up builds it again.
struct DefaultSblock
{
    std::uint8_t bytes[128];
    DefaultSblock()
    {
        std::memcpy(bytes, kSblockDke1, sizeof bytes);
        expandSblock(bytes, gDefaultTable);
    }
};
DefaultSblock gDefaultSblock;

} // namespace

const std::uint32_t* defaultTable() noexcept
{
    return gDefaultTable;
}

void loadTable(const std::uint8_t* sblockOrNull, std::uint32_t* table) noexcept
{
    if (sblockOrNull != nullptr) {
        expandSblock(sblockOrNull, table);
    } else {
        std::memcpy(table, gDefaultTable, sizeof gDefaultTable);
    }
}

void rebuildDefaultTable() noexcept
{
    expandSblock(gDefaultSblock.bytes, gDefaultTable);
}

} // namespace algprov::g28147

extern "C" {

ALGPROV_API void CSPSetDefaultSblock(const uint8_t* sblock)
{
    if (sblock == nullptr) {
        return;
    }
    std::memcpy(algprov::g28147::gDefaultSblock.bytes, sblock, sizeof algprov::g28147::gDefaultSblock.bytes);
    algprov::g28147::rebuildDefaultTable();
}

ALGPROV_API const uint8_t* CSPGetDefaultSblock(void)
{
    return algprov::g28147::gDefaultSblock.bytes;
}

} // extern "C"
