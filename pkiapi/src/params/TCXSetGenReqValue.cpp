// The request-parameter table and its entries.
#include "TCXSetGenReqValue.h"

TCXSetGenReqValue::TCXSetGenReqValue(const char* name, const char* path, TGenReqSetter setter)
    : TCString(name), path_(path != nullptr ? path : ""), setter_(setter)
{
}

void TCXSetGenReqValue::assignTarget(const char* path, TGenReqSetter setter)
{
    path_ = path != nullptr ? path : "";
    setter_ = setter;
}

bool TCXSetGenReqValue::apply(const TCString& value, TCBaseRequestParamMaker* maker) const
{
    return setter_ != nullptr && setter_(path_.c_str(), value, maker);
}

namespace kvo::pkiapi {

namespace {

// Made at library load before the module's CRL list and freed at unload after it.
TCStringList*& tableSlot()
{
    static TCStringList* table = nullptr;
    return table;
}

} // namespace

TCStringList& genReqValues()
{
    TCStringList*& slot = tableSlot();
    if (slot == nullptr) {
        slot = new TCStringList();
    }
    return *slot;
}

const TCXSetGenReqValue* findGenReqValue(const TCString& name)
{
    return static_cast<const TCXSetGenReqValue*>(genReqValues().find(name, true));
}

void freeGenReqValues()
{
    TCStringList*& slot = tableSlot();
    delete slot;
    slot = nullptr;
}

} // namespace kvo::pkiapi
