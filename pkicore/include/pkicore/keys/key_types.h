// Shared types of the key layer: transfer functions and its status type.
#pragma once

#include <pkiapi/kvo_status.h>

/// Read-transfer function: moves up to n bytes from the source named by user into buf; returns
/// the number of bytes moved.
typedef int (*KvoReadFn)(void* user, void* buf, unsigned n);
/// Write-transfer function: moves n bytes from buf to the sink named by user; returns the number
/// of bytes moved.
typedef int (*KvoWriteFn)(void* user, const void* buf, unsigned n);
