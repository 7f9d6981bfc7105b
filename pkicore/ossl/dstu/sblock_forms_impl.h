// The check an S-block's entries pass before they are packed: what comes from outside may hold
// any byte, and packing keeps four bits of each.
#pragma once

namespace kvo::ossl {

/// True when each of the 128 entries at unpacked (not null) is 0..15. A larger entry would be
/// packed as another S-block: its high bits are dropped or run into its neighbour's half.
bool sblockEntriesValid(const void* unpacked);

} // namespace kvo::ossl
