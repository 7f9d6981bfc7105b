// Entry points shared by the in-process certificate database modules that tests and benchmarks bind
// in place of the module file: a session that always opens and closes, and the module's answer to
// a read of a stored object's DER. Header-only, so a benchmark uses it without linking test code.
#pragma once

#include <pkiapi/kvo509db.h>
#include <pkiapi/kvo_status.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

/// Initialize: opens session 1 on any database, as any user.
inline TKvoDBStatus dbOpenAnySession(TKvoDBSession* session, std::int32_t, const char*, const char*,
                                     const char*, const char*)
{
    *session = 1;
    return 0;
}

/// DeInitialize: the session holds nothing to release.
inline TKvoDBStatus dbCloseSession(TKvoDBSession)
{
    return 0;
}

/// GetObjectBLOB's answer for a stored object's DER: when *size (in) is short of it,
/// KVO_E_DB_NO_ROOM with the size needed in *size and nothing written; else the DER in buffer and
/// its length in *size (out).
inline TKvoDBStatus dbCopyDer(const std::vector<std::uint8_t>& der, void* buffer, std::uint32_t* size)
{
    if (*size < der.size()) {
        *size = static_cast<std::uint32_t>(der.size());
        return KVO_E_DB_NO_ROOM;
    }
    std::memcpy(buffer, der.data(), der.size());
    *size = static_cast<std::uint32_t>(der.size());
    return 0;
}

} // namespace testsupport
