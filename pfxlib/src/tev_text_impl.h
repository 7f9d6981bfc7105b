// Text conversions for the library's secrets: straight into a byte array, which wipes every block
// it releases, instead of a string that would leave copies behind.
#pragma once

#include <pfxlib/CTvByteArray.h>

#include <string_view>

namespace tev {

/// The UTF-8 form of UTF-16 text, as tevWideToUtf8 gives it, in one block sized for the longest
/// form (three bytes a unit).
CTvByteArray tevWideToUtf8Bytes(std::u16string_view text);

} // namespace tev
