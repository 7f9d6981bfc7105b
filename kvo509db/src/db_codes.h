// Status codes the module returns: the database facility's codes (0 is success).
#pragma once

#include <cerrno>
#include <cstdint>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>

namespace kvo::db509 {

using Status = std::uint32_t;

constexpr Status kOk = 0;
constexpr Status kUpdateConflict = KVO_E_UPDATE_CONFLICT; // the database is busy with another writer
constexpr Status kNotInitialized = 0xC0B01001u;           // no session
constexpr Status kConnectFailed = 0xC0B01002u;            // the database file does not open
constexpr Status kNoData = KVO_E_DB_NO_DATA;              // no object of that class and ID
constexpr Status kStatementFailed = 0xC0B01005u;          // an SQL statement or condition text is refused
constexpr Status kTypeMismatch = 0xC0B01008u;             // a record whose size word is not the module form
constexpr Status kKeyViolation = 0xC0B01009u;             // a record that names no object
constexpr Status kNullPointer = 0xC0B0100Au;              // a required pointer is null
constexpr Status kBufferTooSmall = KVO_E_DB_NO_ROOM;      // the caller's buffer; the size needed is returned
constexpr Status kBadLogin = 0xC0B0100Cu;                 // wrong user or password
constexpr Status kInternal = 0xC0B0100Du;                 // any other failure of the database
constexpr Status kReadFailed = KVO_E_READ;                // the file cannot be read (no system error known)
constexpr Status kWriteFailed = KVO_E_WRITE;        // the file cannot be written (no system error known)
constexpr Status kDiskFull = bxl::osStatus(ENOSPC); // no room left for the database's file
constexpr Status kReadOnly = KVO_E_ACCESS_DENIED;   // a write to a database the user may only read

} // namespace kvo::db509
