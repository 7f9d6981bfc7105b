// Shared types of key-material items: the transfer functions items are read and written through
// (the service library's pair: memory streams, files and device objects alike) and its status type.
#pragma once

#include <baselib/TCBaseIOStream.h>
#include <pkiapi/kvo_status.h>

/// Read-transfer function: moves up to n bytes from the source named by user into buf; returns
/// the number of bytes moved.
using KvoReadFn = TCReadTransferFunc;
/// Write-transfer function: moves n bytes from buf to the sink named by user; returns the number
/// of bytes moved.
using KvoWriteFn = TCWriteTransferFunc;
