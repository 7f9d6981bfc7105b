// Whether this build's text literals are code page 1251 bytes, as every text of the system is. g++
// writes them so; clang can only write UTF-8 (it defines KVO_LITERALS_UTF8), so checks of the code
// page's bytes, and of conversions to and from it, hold only in the g++ build.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

namespace testsupport {

#ifdef KVO_LITERALS_UTF8
constexpr bool kCp1251Literals = false;
#else
constexpr bool kCp1251Literals = true;
#endif

/// Whether a literal reads the same in either build: it holds no byte above 0x7F. A row of a table
/// whose text is not passes over it where the literals are not code page 1251 bytes.
inline bool sameInEveryBuild(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return kCp1251Literals;
        }
    }
    return true;
}

} // namespace testsupport

/// Ends the test here, as skipped, unless the literals are code page 1251 bytes.
#define KVO_NEEDS_CP1251_LITERALS()                                                                          \
    do {                                                                                                     \
        if (!testsupport::kCp1251Literals) {                                                                 \
            GTEST_SKIP() << "the literals are not code page 1251 bytes in this build";                       \
        }                                                                                                    \
    } while (0)
