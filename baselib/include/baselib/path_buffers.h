// C path-text functions: trimming, joining, splitting and cutting paths in place or into caller buffers.
// The separator written is '/'; '\' is accepted as a separator too when reading a path, since paths
// stored by the system's Windows installations use it. Output buffers must hold the result: at least
// 260 characters, and more for longer inputs (the joined or split parts of the input plus a separator).
#pragma once

#include <baselib/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Removes leading and trailing spaces (the space character only) in place.
BASELIB_API void removeWhites(char* s);
/// removeWhites, then removes one trailing separator.
BASELIB_API void removeBackSlash(char* s);
/// out = folder (trimmed, without its trailing separator), '/', name (trimmed); an empty folder gives
/// '/' followed by the name.
BASELIB_API void createFullName(char* out, const char* folder, const char* name);
/// out = drive and folder of path + "t$$$$$$$.$$$".
BASELIB_API void tempName(const char* path, char* out);
/// The text before the last separator; empty when there is none; "/" when the only one is the first.
BASELIB_API void extractDirectory(const char* path, char* out);
/// The text after the last separator; the path itself when there is none.
BASELIB_API void extractFileName(const char* path, char* out);
/// As extractDirectory, but the current folder when the path has no separator: at most 128 characters,
/// and the empty text when the current folder is longer.
BASELIB_API void getDirName(const char* path, char* out);
/// The file-name part without its extension.
BASELIB_API void get_fileName(const char* path, char* out);
/// Replaces the file name's extension (from its last '.') by ext, or appends ext when it has none;
/// ext includes its dot.
BASELIB_API void changeExt(char* path, const char* ext);
/// Splits a path into root, folder (with its trailing separator), name and extension (with its dot).
/// A UNC path ("\\server\share\..." or "//server/share/...") has the root "\\server\share\"; false, with
/// the whole path as root, when its share part is missing. Any other path has the drive ("C:") or the
/// empty text as root. Any output may be null.
BASELIB_API bool splitUncPath(const char* path, char* root, char* dir, char* name, char* ext);
/// The path cut after its component number `level`, counting from 0 after the drive or UNC share (for an
/// absolute path component 0 is the root separator); a trailing separator of the input is ignored.
/// Returns the number of the last component reached (below level when the path is shorter; -1 when it
/// has none), or -1 for a UNC path without a share.
BASELIB_API int getDirPart(const char* path, int level, char* out);
/// removeWhites, then true when nothing is left.
BASELIB_API bool isEmpty(char* s);

#ifdef __cplusplus
}
#endif
