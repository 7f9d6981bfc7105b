// Whole-file operations (read, write, CRC of a range, copy, move, back up, times) and folder operations
// (search along a path list, create and remove folder paths, delete by mask, free space).
// Names are texts of the system's code page; they reach the file system as UTF-8. Whatever reads a file
// whole (readBuff, readFileBuff, countFileCRC, the source of copyFileEx) reads a regular file only: a
// FIFO, a device, a socket or a folder in its place is refused at once with the open code (-204).
#pragma once

#include <baselib/export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Reads n bytes of a file into buf. 0, the open code, or -237 when fewer arrive.
BASELIB_API int readBuff(const char* name, void* buf, int n);
/// Reads a whole file into a block from the shared heap (the caller frees it with free or deleteString);
/// *len receives the length. Null when the open fails or fewer bytes arrive.
BASELIB_API void* readFileBuff(const char* name, int* len);
/// Replaces a file's content by n bytes of buf, whole or not at all (temporary file, commit, rename).
/// 0, the open code, or -238 when the content cannot be written and committed; the old file is then intact.
BASELIB_API int writeBuff(const char* name, const void* buf, int n);
/// CRC-32 of bytes from..end of a file, end being `to` when to > 0, else the length plus `to`.
/// 0 when the open fails or from >= end; a short read ends it with the CRC of the whole blocks before.
BASELIB_API uint32_t countFileCRC(const char* name, long from, long to);
/// Copies src onto dst (dst replaced whole or not at all). srcFlags 0 means 137, dstFlags 0 means 187.
/// -250 when both names lead to the same file; an open code; -237 short read; -238 short write; 0.
BASELIB_API int copyFileEx(const char* src, const char* dst, int srcFlags, int dstFlags);
/// copyFileEx(src, dst, 0, 0).
BASELIB_API int copyFile(const char* src, const char* dst);
/// Copies, then deletes src when the copy succeeded; the copy's result.
BASELIB_API int moveFile(const char* src, const char* dst);
/// moveFile into a folder under src's file name.
BASELIB_API int moveFileTo(const char* src, const char* dstFolder);
/// Moves the entries of srcFolder matching mask ("*.*" when null) into dstFolder; with stopOnError the
/// first failure ends it. The failing move's result when the last move failed, else the number moved.
BASELIB_API int moveFilesTo(const char* srcFolder, const char* dstFolder, const char* mask, bool stopOnError);
/// Renames a file to its backup name: with maxNum < 0 the extension's first letter becomes '~' (an older
/// backup is replaced); with maxNum >= 0 the first free "<target>.~N", N = 0..maxNum (-1 when all exist).
/// newName replaces the base name when given. 0 when the file does not exist; -1, touching nothing, when
/// the backup's name is the file's own name or the file a symbolic link of that name leads to; else the
/// rename's 0 or -1.
BASELIB_API int backupFile(const char* name, const char* newName, int maxNum);
/// Sets the modification time of an open file from a time_t, at the two-second resolution of the DOS
/// date and time; true on success.
BASELIB_API bool setFileDateTime(int h, long t);
/// True when the name exists (a file or a folder).
BASELIB_API bool fileExists(const char* name);
/// True when the name is a folder.
BASELIB_API bool dirExists(const char* name);

/// For each ';'-separated element of pathList, joins it (trimmed) with fileName into out and returns 0 when
/// that file exists; -1 when none exists (out holds the last probe). Empty (or blank) elements are passed
/// over: they name no folder.
BASELIB_API int searchFile(char* pathList, const char* fileName, char* out);
/// 0 when the folder holds at least one plain file, -1 when none.
BASELIB_API int isDirEmpty(const char* folder);
/// -1 when the folder holds a plain file; otherwise removes it and on success cuts the text to its parent
/// and returns 0 (-1 when the removal fails).
BASELIB_API int removeDirectory(char* folder);
/// Deletes every file matching the mask (folder and file-name mask); -1 at the first that cannot go, else 0.
BASELIB_API int removeFiles(const char* mask);
/// A path ending in a mask: deletes the matching files (-1 on failure), then removes the folder part; a
/// folder path is removed directly. On success with a mask the text becomes parent folder + mask.
BASELIB_API int killDirectory(char* path);
/// Creates every missing level of a folder path; 0 or -1 at the first level that cannot be made.
BASELIB_API int makeDirectory(const char* path);
/// Empty path: 0. A missing path: -1 without create; with create makeDirectory (-1 and a journal line on
/// failure). With expand the text becomes its absolute form (at most 2048 characters). 0.
BASELIB_API int checkDir(char* path, bool create, bool expand);
/// Free bytes of the file system of the current folder (drive numbers have no meaning here), capped at
/// 0xFFFFFFFF; 0 when it cannot be queried.
BASELIB_API unsigned getFree(int drive);
/// True when the file system holding path has fewer than size free bytes.
BASELIB_API bool checkFree(const char* path, unsigned size);

#ifdef __cplusplus
}
#endif
