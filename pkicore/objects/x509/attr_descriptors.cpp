// The attribute descriptors: the attributes of an owner kept in the certificate database, each
// with the bit of the database record's used-field mask that belongs to its field.
#include "attr_table_impl.h"

namespace {

constexpr TKvoAttrDescriptor kAttrs[kAttrDescriptorRecords] = {
    {"lockPassword", "Пароль для блокирования сертификата", 0x20000000},
    {"CN", nullptr, 0x1},
    {"O", nullptr, 0x2},
    {"OU", nullptr, 0x4},
    {"serialNumber", nullptr, 0x8},
    {"email", "Эл.почта", 0x100},
    {"velmarExtUserID", nullptr, 0x400000},
    {"EDRPOU_Code", nullptr, 0x800000},
    {"DRFOU_Code", nullptr, 0x2000000},
    {"velmarPSPNumber", nullptr, 0x8000000},
    {"tokenInfo", nullptr, 0x10000000},
    {"cardID", nullptr, 0x40000000},
    {"title", nullptr, 0x80000000},
    {"unzr", nullptr, 0x100000000},
    {"telephoneNumber", nullptr, 0x200000000},
    {nullptr, nullptr, 0},
};

} // namespace

const TKvoAttrDescriptor* kvo::keys::attrTable()
{
    return kAttrs;
}
