// Constant text tables of the token-access statuses, by the code in bits 19-0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tev::scm {

struct StatusText
{
    std::uint32_t code;
    const char* text;
};

/// The library's own codes that have a text (facility "SCM").
extern const StatusText kScmTexts[];
extern const std::size_t kScmTextCount;
/// PKCS#11 return values (facility "PKCS11").
extern const StatusText kP11Texts[];
extern const std::size_t kP11TextCount;
/// NKI codes (facility "NKI"); the library raises none of them.
extern const StatusText kNkiTexts[];
extern const std::size_t kNkiTextCount;

} // namespace tev::scm
