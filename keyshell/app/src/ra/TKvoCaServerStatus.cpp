// The CA server's status record and the program's static status and time-service records.
#include "app/ra/TKvoCaServerStatus.h"

#include <baselib/byte_order.h>

#include <ctime>

TKvoCaServerStatus::TKvoCaServerStatus()
{
    kvo::bytes::storeLe32(status_, static_cast<std::uint32_t>(kStatusSize));
    kvo::bytes::storeLe32(status_ + 4, static_cast<std::uint32_t>(std::time(nullptr)));
    kvo::bytes::storeLe32(second_, static_cast<std::uint32_t>(kSecondSize));
}

std::int64_t TKvoCaServerStatus::startTime() const
{
    return kvo::bytes::loadLe32(status_ + 4);
}
