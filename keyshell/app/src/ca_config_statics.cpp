// The program's CA configuration object, server-status record and time-service record, built
// before the program's entry in this order and destroyed at exit.
#include "app/TKvoCaConfig.h"
#include "app/TKvoCaServerStatus.h"

namespace {

TKvoCaConfig caConfig;
TKvoCaServerStatus serverStatus;
TKvoTimeServerRecord timeServer{};

} // namespace

TKvoCaConfig& kvoCaConfig()
{
    return caConfig;
}

TKvoCaServerStatus& kvoCaServerStatus()
{
    return serverStatus;
}

TKvoTimeServerRecord& kvoTimeServerRecord()
{
    return timeServer;
}
