// The module's table of records: one column per record field, in used-bit order, with the rule
// each field is matched by against a filter; and the SQL function that applies the wildcard rule.
#pragma once

#include <cstdint>

struct sqlite3;

namespace kvo::db509 {

/// How a filter's field selects records: not at all, by wildcard mask, by equal value, or by all
/// the filter's bits being present in the record's.
enum class ColumnMatch : std::uint8_t { none, mask, equal, allBits };

struct RecordColumn
{
    int bit;              // used-field bit of the record
    std::uint16_t offset; // in the record
    std::uint8_t width;   // 4 for numbers, the text width with its NUL otherwise
    bool text;            // code page 1251 text, stored as a blob of its bytes
    ColumnMatch match;
    const char* name; // column name, the record's field name
};

/// All columns in used-bit order (33).
const RecordColumn* recordColumns(int& count);
/// The column of SubjectKeyID, which names an object together with its class.
const RecordColumn& keyIdColumn();

/// Name of the SQL function that tests a text column against a filter's mask:
/// kvo_mask(text, mask, ignoreCase) is 1 when the text matches.
constexpr const char* kMaskFunction = "kvo_mask";
/// Registers the mask function on a connection; the SQLite result code.
int registerMatchFunctions(sqlite3* db);

} // namespace kvo::db509
