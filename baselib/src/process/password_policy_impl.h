// Internals of the password policy that the library's tests reach.
#pragma once

#include <baselib/export.h>

/// Returns the policy to its start values, reading the default-password setting again.
BASELIB_TEST_API void resetPasswordPolicy();
