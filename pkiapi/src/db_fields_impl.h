// The layout of the database record's fields: offset, width, kind and the rules each field takes
// part in (comparison, matching against a filter, upper-casing and wildcard clean-up).
#pragma once

#include <cstdint>

#include <pkiapi/TKvoDBDescriptor.h>

namespace kvo::pkiapi {

enum class FieldCompare : std::uint8_t { noCase, exact, number };
enum class FieldMatch : std::uint8_t { none, mask, equal, allBits };

struct RecordField
{
    int bit;
    std::uint16_t offset;
    std::uint8_t width; // 4 for numbers, the text width with its NUL otherwise
    bool text;
    FieldCompare compare;
    FieldMatch match;
    bool upper;  // upper-cased, and emptied when only a wildcard
    bool colons; // hexadecimal pairs whose ':' separators are removed for searching
    const char* name;
};

/// The field of a used bit number (0 to 33), or null (bit 26 and any other).
const RecordField* recordField(int bit);
/// The field whose one-bit mask is bit, or null.
const RecordField* recordFieldByMask(std::uint64_t bit);
/// All fields in bit order.
const RecordField* recordFields(int& count);

/// Offsets of the record's head.
constexpr std::uint16_t kOffSize = 0;
constexpr std::uint16_t kOffUsedFields = 4;
constexpr std::uint16_t kOffClass = 12;
/// Mask bits a record may carry: 0 to 33.
constexpr std::uint64_t kRecordBitsMask = (std::uint64_t{1} << 34) - 1;

} // namespace kvo::pkiapi
