// GOST 28147 S-blocks fixed by standards, and the provider's process-wide default S-block.
#pragma once

#include <algprov/export.h>

#include <cstdint>

namespace algprov::g28147 {

/// The Ukrainian S-block DKE No. 1 (128 bytes, one 4-bit entry a byte).
ALGPROV_TEST_API extern const std::uint8_t kSblockDke1[128];

/// The expanded table of the current default S-block (built at start-up and by every change of
/// the default).
const std::uint32_t* defaultTable() noexcept;

/// Fills `table` with the expanded table of a 128-byte S-block, or with the default table when
/// `sblockOrNull` is null.
void loadTable(const std::uint8_t* sblockOrNull, std::uint32_t* table) noexcept;

/// Builds the default expanded table from the current default S-block.
void rebuildDefaultTable() noexcept;

} // namespace algprov::g28147
