// The module's table of records: one column per record field (the client library's own field
// table), in used-bit order; and the SQL function that applies the wildcard rule.
#pragma once

#include <pkiapi/db_record_fields.h>

struct sqlite3;

namespace kvo::db509 {

/// All columns in used-bit order (33).
const pkiapi::RecordField* recordColumns(int& count);
/// The column of SubjectKeyID, which names an object together with its class.
const pkiapi::RecordField& keyIdColumn();

/// Name of the SQL function that tests a text column against a filter's mask:
/// kvo_mask(text, mask, ignoreCase) is 1 when the text matches.
constexpr const char* kMaskFunction = "kvo_mask";
/// Registers the mask function on a connection; the SQLite result code.
int registerMatchFunctions(sqlite3* db);

} // namespace kvo::db509
