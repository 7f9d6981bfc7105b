// Start-up of the client API library: the status texts of its facilities are registered before
// anything else of the library runs.
#include <pkiapi/kvo_status.h>

namespace {

__attribute__((constructor)) void pkiapiStart()
{
    registerKvoFacilities();
}

} // namespace
