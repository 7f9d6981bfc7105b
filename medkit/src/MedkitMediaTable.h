// The fixed table of token families: media type, name and the vendor's PKCS#11 module file.
#pragma once

#include <cstdint>

namespace tev::scm {

struct MedkitMediaRow
{
    std::uint32_t type;
    char name[128];
    char moduleFile[128];
};

/// The ten families in table order, ended by a row of type 0.
extern const MedkitMediaRow MedkitMediaTable[11];

/// The row of a media type, or null when the table has none.
const MedkitMediaRow* findMediaRow(std::uint32_t type) noexcept;

} // namespace tev::scm
