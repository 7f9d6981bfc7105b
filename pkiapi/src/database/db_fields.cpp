// Looking up the database record's fields, and the debug line of a field's setter.
#include "db_fields_impl.h"

#include <baselib/journal.h>

namespace kvo::pkiapi {

void logFieldSet(int field, const char* value)
{
    // A bit without a table entry has no setter name to print, so nothing is logged.
    const RecordField* f = recordField(field);
    if (f == nullptr) {
        return;
    }
    if (field == kvoFldLockPassword) {
        csOutDbgText(kDebugRecordMask, "set%s", f->name);
    } else {
        // A null value is printed as '' because passing null to %s is undefined.
        csOutDbgText(kDebugRecordMask, "set%s '%s'", f->name, value != nullptr ? value : "");
    }
}

const RecordField* recordField(int bit)
{
    for (const RecordField& f : kRecordFields) {
        if (f.bit == bit) {
            return &f;
        }
    }
    return nullptr;
}

const RecordField* recordFieldByMask(std::uint64_t bit)
{
    // Clearing the lowest set bit leaves 0 for a one-bit mask: 0x10 & 0x0F is 0, and bit number 4
    // is looked up. Zero is refused first, as __builtin_ctzll(0) is undefined.
    if (bit == 0 || (bit & (bit - 1)) != 0) {
        return nullptr;
    }
    return recordField(__builtin_ctzll(bit));
}

const RecordField* recordFields(int& count)
{
    count = kRecordFieldCount;
    return kRecordFields;
}

} // namespace kvo::pkiapi
