// Fuzz target: 2433-byte module records (the input cut or padded with zeros) taken through the
// client copy, setupUsedFields and matchFields against a second record from the input; a record
// read in never owns a DER block, keeps its texts terminated and its mask inside the fields.
#include <pkiapi/TKvoDBDescriptor.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void fill(TKvo509ObjInfoEx& rec, const uint8_t* data, size_t size)
{
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(&rec, data, size < sizeof(rec) ? size : sizeof(rec));
}

void invariants(const TKvoDBDescriptor& d)
{
    if (d.objectDER() != nullptr || (d.UsedFields >> 34) != 0 ||
        (d.UsedFields & kvoFieldBit(kvoFldObject)) != 0) {
        std::abort();
    }
    for (int bit = 0; bit < 34; ++bit) {
        const TCString v = d.getStrValue(kvoFieldBit(bit));
        if (v.length() > 128) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TKvo509ObjInfoEx first;
    fill(first, data, size);
    TKvo509ObjInfoEx second;
    const size_t half = size > sizeof(second) ? sizeof(second) : size / 2;
    fill(second, data + half, size - half);

    TKvoDBDescriptor module;
    if (!module.fromModuleForm(&first)) {
        return 0;
    }
    invariants(module);
    TKvo509ObjInfo client{};
    module.toClientForm(client);
    TKvoDBDescriptor record;
    if (!record.fromClientForm(&client)) {
        std::abort();
    }
    invariants(record);
    if (record.compare(&module, kvoFieldBit(kvoFldSubjectCommonName)) != 0) {
        std::abort();
    }
    const std::uint64_t given = record.UsedFields;
    record.setupUsedFields();
    invariants(record);
    (void)given;

    TKvoDBDescriptor filter;
    if (filter.fromModuleForm(&second)) {
        const bool plain = record.matchFields(&filter, false);
        const bool noCase = record.matchFields(&filter, true);
        // Ignoring case can only widen a match.
        if (plain && !noCase) {
            std::abort();
        }
        filter.removeDumbMasks();
        filter.toUpperCase();
        invariants(filter);
        (void)record.matchFields(&filter, true);
        (void)record.compareVs(&filter);
    }
    record.initRowID();
    TKvoDBDescriptor copy(record);
    invariants(copy);
    return 0;
}
