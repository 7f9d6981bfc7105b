// The context behind a client's container handle.
#include "csp_handle_impl.h"

#include <pkicore/keys/TCNSBasicCSP.h>

namespace kvo::pkiapi {

TKvo509Csp* cspFromHandle(HKvoCnt handle)
{
    return dynamic_cast<TKvo509Csp*>(validateHKvo(handle));
}

} // namespace kvo::pkiapi
