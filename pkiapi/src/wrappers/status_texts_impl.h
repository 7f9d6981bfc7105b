// Constant text tables of the facilities that this library registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvo::pkiapi {

struct StatusText
{
    std::uint32_t code;
    const char* text;
};

// Looked up by the whole code.
extern const StatusText kCoreTexts[];
extern const std::size_t kCoreTextsCount;
extern const StatusText kDbTexts[];
extern const std::size_t kDbTextsCount;
// Looked up by the low 20 bits of the code only.
extern const StatusText kV32Texts[];
extern const std::size_t kV32TextsCount;
extern const StatusText kDstuTexts[];
extern const std::size_t kDstuTextsCount;

} // namespace kvo::pkiapi
