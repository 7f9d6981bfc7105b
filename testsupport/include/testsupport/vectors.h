// Known-answer vector files for tests: "[group]" lines, "Name = hex" lines, a blank line between
// cases, '#' comments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

/// One case: its group and its named fields (values as written, hex left undecoded).
struct VectorCase
{
    std::string group;
    std::map<std::string, std::string> fields;

    bool has(const std::string& name) const { return fields.count(name) != 0; }
    /// The field as text; fails the current test when missing.
    const std::string& text(const std::string& name) const;
    /// The field decoded from hex (spaces ignored); fails the current test when missing or bad.
    Bytes bytes(const std::string& name) const;
};

/// Reads every case of a vector file; a missing file fails the current test and gives none.
std::vector<VectorCase> readVectors(const std::string& path);

/// The cases of one group only.
std::vector<VectorCase> readVectors(const std::string& path, const std::string& group);

/// Hex text (spaces, ':' and line breaks ignored) to bytes; throws std::invalid_argument on bad hex.
Bytes fromHex(std::string_view hex);

/// Bytes to upper-case hex without separators.
std::string toHex(const std::uint8_t* p, std::size_t n);
inline std::string toHex(const Bytes& b)
{
    return toHex(b.data(), b.size());
}

} // namespace testsupport
