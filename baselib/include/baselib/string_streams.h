// Strings in byte streams: the string record as free functions.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

class TCBaseIOStream;

/// s->strmWrite(stream): 0 or -203.
BASELIB_API int writeString(TCBaseIOStream* stream, TCString* s);
/// s->strmRead(stream): 0 or -202.
BASELIB_API int readString(TCBaseIOStream* stream, TCString* s);
