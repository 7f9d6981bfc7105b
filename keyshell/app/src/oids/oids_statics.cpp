// The viewer's OID dictionary and the file name its open dialog proposes, built before the
// program's entry and destroyed at exit.
#include "app/oids/TKvoOIDsList.h"

namespace {

TKvoOIDsList oidsList;
TCString oidsFileName;

} // namespace

TKvoOIDsList& kvoOidsList()
{
    return oidsList;
}

TCString& kvoOidsDefaultFileName()
{
    return oidsFileName;
}
