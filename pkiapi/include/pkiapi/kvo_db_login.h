// The certificate database's default login: the user and password a session opens with when the
// client names none. Both only gate access to the database, so they are settings.
#pragma once

#include <baselib/TCString.h>
#include <pkiapi/export.h>

/// Settings (environment variables) that replace the built-in user and password; the password is
/// handed to the database module only, never logged or shown.
constexpr const char* kKvoDBUserSetting = "KVO_DB_USER";
constexpr const char* kKvoDBPasswordSetting = "KVO_DB_PASSWORD";

/// The setting's user when set and not empty, else "sysdba".
PKIAPI_API TCString defaultDBUser();
/// The setting's password when set and not empty, else the built-in one.
PKIAPI_API TCString defaultDBPassword();
