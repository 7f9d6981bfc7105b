// The request-parameter table: each entry names a parameter of a request-parameter text and says
// where its value goes (a subject attribute, an extension member, a purpose, a custom extension or
// the challenge password).
#pragma once

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkiapi/default_profile.h>
#include <pkiapi/export.h>

class TCBaseRequestParamMaker;

/// Puts value into the maker at path; false when the value was refused.
using TGenReqSetter = bool (*)(const char* path, const TCString& value, TCBaseRequestParamMaker* maker);

/// One parameter; the string is its name.
class TCXSetGenReqValue : public TCString
{
public:
    TCXSetGenReqValue(const char* name, const char* path, TGenReqSetter setter);

    const TCString& path() const { return path_; }
    TGenReqSetter setter() const { return setter_; }
    void assignTarget(const char* path, TGenReqSetter setter);
    /// setter(path, value, maker); false without a setter.
    bool apply(const TCString& value, TCBaseRequestParamMaker* maker) const;

private:
    TCString path_;
    TGenReqSetter setter_;
};

namespace kvo::pkiapi {

/// The process's parameter table (owned by the library from load to unload). Not locked: it
/// changes only inside Kvo_Initalize.
PKIAPI_TEST_API TCStringList& genReqValues();
/// The entry of that name ignoring case, or null.
PKIAPI_TEST_API const TCXSetGenReqValue* findGenReqValue(const TCString& name);
/// Frees the table (library unload).
void freeGenReqValues();

} // namespace kvo::pkiapi
