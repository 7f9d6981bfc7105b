// The program's CA configuration object, server-status record and time-service record, built
// before the program's entry in this order and destroyed at exit.
#include "app/ra/TKvoCaConfig.h"
#include "app/ra/TKvoCaServerStatus.h"

namespace {

// Zeroed but for the standard time-service port and the allowed delta of two minutes, until the
// configuration is read.
TKvoTimeServerRecord initialTimeServerRecord()
{
    TKvoTimeServerRecord record{};
    record.port = 123;
    record.delta = 120;
    return record;
}

TKvoCaConfig caConfig;
TKvoCaServerStatus serverStatus;
TKvoTimeServerRecord timeServer = initialTimeServerRecord();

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
