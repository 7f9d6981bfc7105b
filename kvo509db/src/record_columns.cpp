// The record columns and the matching function of the module's table.
#include "record_columns.h"

#include <cstddef>
#include <string>

#include <sqlite3.h>

#include <baselib/wildcard_mask.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/TKvoDBDescriptor.h>

namespace kvo::db509 {
namespace {

// A text or blob argument as a terminated text; a NUL inside ends it, as it ends a record field.
std::string textArg(sqlite3_value* v)
{
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(v));
    const int n = sqlite3_value_bytes(v);
    if (bytes == nullptr || n <= 0) {
        return {};
    }
    return std::string(bytes, static_cast<std::size_t>(n)).c_str();
}

void maskFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 3) {
        sqlite3_result_error(ctx, "kvo_mask takes three arguments", -1);
        return;
    }
    try {
        const std::string text = textArg(argv[0]);
        const std::string mask = textArg(argv[1]);
        const bool ignoreCase = sqlite3_value_int(argv[2]) != 0;
        const bool hit = ignoreCase ? containsMaskIC(text.c_str(), mask.c_str())
                                    : containsMask(text.c_str(), mask.c_str());
        sqlite3_result_int(ctx, hit ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

const pkiapi::RecordField* recordColumns(int& count)
{
    count = pkiapi::kRecordFieldCount;
    return pkiapi::kRecordFields;
}

const pkiapi::RecordField& keyIdColumn()
{
    return pkiapi::kRecordFields[kvoFldSubjectKeyID];
}

int registerMatchFunctions(sqlite3* db)
{
    return sqlite3_create_function_v2(db, kMaskFunction, 3,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                      maskFunction, nullptr, nullptr, nullptr);
}

} // namespace kvo::db509
