// The CA server's status record and the time-service record the CA configuration reads and
// writes; one static instance of each is built before the program's entry.
#pragma once

#include <baselib/TCCriticalSection.h>

#include <cstddef>
#include <cstdint>

/// The CA server's status: a 92-byte status block (its size, then the start time in seconds since
/// 1970, the rest zero), its lock, and a 44-byte second block (its size, the rest zero). The
/// viewer only builds and destroys it.
class TKvoCaServerStatus
{
public:
    static constexpr std::size_t kStatusSize = 92;
    static constexpr std::size_t kSecondSize = 44;

    /// The sizes in place and the start time now.
    TKvoCaServerStatus();
    TKvoCaServerStatus(const TKvoCaServerStatus&) = delete;
    TKvoCaServerStatus& operator=(const TKvoCaServerStatus&) = delete;

    const std::uint8_t* status() const { return status_; }
    const std::uint8_t* second() const { return second_; }
    /// The start time from the status block.
    std::int64_t startTime() const;
    TCCriticalSection& lock() { return lock_; }

private:
    std::uint8_t status_[kStatusSize] = {};
    TCCriticalSection lock_;
    std::uint8_t second_[kSecondSize] = {};
};

/// The time service: server name (85 characters and a terminator), port, allowed delta in seconds
/// and the on flag, in a zeroed 92-byte record.
struct TKvoTimeServerRecord
{
    char server[86];
    std::uint16_t port;
    std::uint16_t delta;
    std::uint8_t on;
    std::uint8_t reserved[1];
};
static_assert(sizeof(TKvoTimeServerRecord) == 92 && offsetof(TKvoTimeServerRecord, port) == 86 &&
                  offsetof(TKvoTimeServerRecord, delta) == 88 && offsetof(TKvoTimeServerRecord, on) == 90,
              "the time-service record keeps its layout");

/// The program's server-status record and time-service record, built before its entry (in that
/// order, after the CA configuration).
TKvoCaServerStatus& kvoCaServerStatus();
TKvoTimeServerRecord& kvoTimeServerRecord();
