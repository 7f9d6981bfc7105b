// In-memory compressed container: a 6-byte header (method, CRC-32 of the data) and a raw deflate
// stream or the data itself, packed and unpacked a whole buffer at a time.
#pragma once

#include <baselib/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Container methods (the 16-bit field at offset 0).
enum {
    ZIP_METHOD_STORED = 0,
    ZIP_METHOD_DEFLATE = 8,
    ZIP_HEADER_SIZE = 6
};

/// Results of zipExtractMem.
enum {
    ZIP_OK = 0,
    ZIP_DATA_ERROR = 2, ///< CRC mismatch, damaged or truncated stream, unknown method, too little room
    ZIP_MEM_ERROR = 6   ///< the expander could not get its tables
};

typedef struct TCMemZip TCMemZip;
typedef struct TCMemUnzip TCMemUnzip;

/// A new compressor, reusable for any number of calls on one thread at a time; null when out of memory.
/// The caller frees it with zipDestroy.
BASELIB_API TCMemZip* zipCreate(void);
/// Frees a compressor and its buffers; null is ignored.
BASELIB_API void zipDestroy(TCMemZip* z);

/// Packs inLen bytes of `in` into a container at `out` (capacity outLen).
/// Level 0 means 1, 1..9 trade speed for ratio, levels below 0 count as 1 and above 9 as 9.
/// The data is stored as is (method 0) when the deflate stream would not be shorter than it.
/// Returns the container's length (6 + payload), or -1 when outLen is 6 or less, when neither the
/// deflate stream nor the stored data fits, or on bad arguments; nothing shorter is ever returned as valid.
BASELIB_API int zipCompressMem(TCMemZip* z, const void* in, int inLen, void* out, int outLen, int level);
/// zipCompressMem with a temporary compressor.
BASELIB_API int zipCompressMemSmp(const void* in, int inLen, void* out, int outLen, int level);

/// A new expander; null when out of memory. The caller frees it with unzipDestroy.
BASELIB_API TCMemUnzip* unzipCreate(void);
/// Frees an expander; null is ignored.
BASELIB_API void unzipDestroy(TCMemUnzip* u);

/// Unpacks a container of inLen bytes into `out` (capacity outLen); never writes past outLen.
/// Returns ZIP_OK when the CRC-32 of the bytes written equals the stored one; ZIP_DATA_ERROR for a
/// short header, a CRC mismatch, a damaged or truncated deflate stream, a method other than 0 and 8,
/// or too little room; ZIP_MEM_ERROR when the expander cannot get its tables.
BASELIB_API int zipExtractMem(TCMemUnzip* u, const void* in, int inLen, void* out, int outLen);
/// zipExtractMem with a temporary expander.
BASELIB_API int zipExtractMemSmp(const void* in, int inLen, void* out, int outLen);

#ifdef __cplusplus
}
#endif
