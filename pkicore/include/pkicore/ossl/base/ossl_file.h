// Stream functions of the core's own run time, used by the PKI objects' file reading and writing:
// files opened with sharing denied to other holders, and writes that replace a file whole.
//
// Paths are texts of the system's code page, used as given. A stream opened for writing ("w",
// "a" or any "+" mode) writes into a temporary file beside the target; _ossl_fclose commits it to
// the device and renames it over the target, so a failed or abandoned write never leaves a
// half-written file. A null stream is answered with the function's failure value and EINVAL.
#pragma once

#include <cstddef>
#include <cstdio>

#include <pkicore/export.h>

extern "C" {

/// Opens a file with sharing denied to other holders ("r", "w", "a", each with "+" and "b"). "r" opens
/// a regular file only: anything else (a FIFO, a device, a folder) is refused at once.
/// While another holder has the file, tries again every 20 ms, 25 attempts in all. On failure
/// journals "Ошибка <n> создания|открытия файла "<path>" : <text>" under the OS status of the
/// error and returns null (errno set). Close with _ossl_fclose.
PKICORE_API std::FILE* _ossl_fopen(const char* path, const char* mode);
/// Closes a stream; a written file is committed and put in place of the target. 0, or EOF when
/// the stream or the commit failed (the target is then left as it was).
PKICORE_API int _ossl_fclose(std::FILE* stream);
/// Closes the stream as _ossl_fclose does, then opens path with mode as _ossl_fopen does (a
/// standard stream is redirected in place). The new stream, or null.
PKICORE_API std::FILE* _ossl_freopen(const char* path, const char* mode, std::FILE* stream);

/// The standard stream functions of the same names.
PKICORE_API int _ossl_fflush(std::FILE* stream);
PKICORE_API int _ossl_fgetc(std::FILE* stream);
PKICORE_API int _ossl_fgetpos(std::FILE* stream, std::fpos_t* pos);
PKICORE_API char* _ossl_fgets(char* buf, int n, std::FILE* stream);
PKICORE_API int _ossl_fputc(int c, std::FILE* stream);
PKICORE_API int _ossl_fputs(const char* text, std::FILE* stream);
PKICORE_API std::size_t _ossl_fread(void* buf, std::size_t size, std::size_t count, std::FILE* stream);
PKICORE_API int _ossl_fseek(std::FILE* stream, long offset, int origin);
PKICORE_API int _ossl_fsetpos(std::FILE* stream, const std::fpos_t* pos);
PKICORE_API long _ossl_ftell(std::FILE* stream);
PKICORE_API std::size_t _ossl_fwrite(const void* buf, std::size_t size, std::size_t count, std::FILE* stream);
PKICORE_API void _ossl_rewind(std::FILE* stream);

/// The stream's length in bytes, its position kept; -1 on failure.
PKICORE_API long _ossl_filelength(std::FILE* stream);
/// The standard input, output or error stream for 0, 1, 2; null otherwise.
PKICORE_API std::FILE* getSTDFile(int n);

} // extern "C"
