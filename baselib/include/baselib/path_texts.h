// Path and date texts: splitting and joining file paths, dated file names, and dates and times
// formatted after flags. Paths use '/' and also accept '\' (paths stored on Windows); a drive is
// a letter and a colon; an extension starts at the last '.' of the name.
#pragma once

#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <baselib/export.h>

/// Flags of time_t2Str.
constexpr unsigned kTsDate = 1;      // write the date
constexpr unsigned kTsTime = 2;      // write the time
constexpr unsigned kTsShortYear = 4; // two-digit year
constexpr unsigned kTsFromUtc = 8;   // the time_t is UTC, shown as local time
constexpr unsigned kTsCompact = 16;  // digits only: yymmdd and hhmmss

/// Fills the four parts (drive with its colon, folder with its trailing separator, name,
/// extension with its dot); returns 1 | 2 | 4 | 8 for the parts present.
BASELIB_API int splitPath(const TCString& path, TCString& drive, TCString& dir, TCString& name,
                          TCString& ext);
BASELIB_API TCString getDrive(const TCString& path);
BASELIB_API TCString getDir(const TCString& path);
BASELIB_API TCString getName(const TCString& path);
BASELIB_API TCString getExt(const TCString& path);
/// Joins the parts, adding the colon, the separator and the dot where missing.
BASELIB_API TCString makePath(const TCString& drive, const TCString& dir, const TCString& name,
                              const TCString& ext);

/// The text before the last separator (with it when withBackslash); the separator alone when it
/// is the first character; empty when there is none.
BASELIB_API TCString extractDirectory(const TCString& path, bool withBackslash);
/// The text after the last separator; the whole path when there is none.
BASELIB_API TCString extractFileName(const TCString& path);
/// The path's folder joined with the name; just the name when the path has no folder.
BASELIB_API TCString changeFileName(const TCString& path, const char* name);
/// The path without the extension of its file name, followed by ext (which carries its dot).
BASELIB_API TCString changeFileExt(const TCString& path, const TCString& ext);
/// Joins a folder and a name: both trimmed; a trailing quote of the folder moves to the end; one
/// separator between them. An empty folder gives the name alone.
BASELIB_API TCString makePathName(const TCString& dir, const TCString& name);
/// The main program's folder joined with the name; the folder itself for a null name.
BASELIB_API TCString getMainPathName(const char* name);
/// The absolute form of the path; empty when it cannot be made.
BASELIB_API TCString getFullPath(const TCString& path);
/// The name without the characters file names cannot hold: < > \ / * ? " :
BASELIB_API TCString getValidFName(const TCString& name);
/// The file name (without folder) of a loaded module (a loader handle); the main program's for null.
BASELIB_API TCString getModuleFileName(void* module);

/// "prefix yyyy_mm_dd.ext" of today's local date, in dir when dir is not null.
BASELIB_API TCString fileNameFromDate(const char* ext, const char* dir, const char* prefix);
/// "prefix yyyy_mm_dd_hhmmss.ext" of the current local time, in dir when dir is not null.
BASELIB_API TCString fileNameFromDateTime(const char* ext, const char* dir, const char* prefix);

BASELIB_API TCString currentDate();
BASELIB_API TCString currentTime();
BASELIB_API TCString currentDateTime();
/// Formats a time_t after the flags (kTs...); 0 means now.
BASELIB_API TCString time_t2Str(const TCFlags<unsigned int>& flags, long time);
/// "-" for 0, else the time, the date, or both of a local wall-clock count.
BASELIB_API TCString timeStr(long t);
BASELIB_API TCString dateStr(long t, bool shortYear);
BASELIB_API TCString dateTimeStr(long t, bool shortYear);
