/* The journal, the log and debug outputs, the daily debug-log file, the message hook and heap
   statistics. One process-wide state; outputs are set by clients and restored by them. */
#pragma once

#include <baselib/export.h>

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Receives every log line. */
typedef void (*TLogOutFunc)(int32_t code, const char* text);
/** Receives every journal entry; 0 means written, another value is the journal's error number. */
typedef int32_t (*THLogOutFunc)(int32_t code, const char* text);
/** Called before the journal output with the user word set beside it. */
typedef void (*TLogNotifyFunc)(int32_t user, int32_t code, const char* text);
/** Receives debug texts at or above the display level. */
typedef int32_t (*TDisplayFunc)(const char* text);
/** Shows a user-visible message; isError is 1 for an error. */
typedef int32_t (*TShowMessageFunc)(const char* text, int32_t isError, int32_t help);

/** The heap status record: ten unsigned counters. */
typedef struct THeapStatus
{
    uint32_t TotalAddrSpace;
    uint32_t TotalUncommitted;
    uint32_t TotalCommitted;
    uint32_t TotalAllocated;
    uint32_t TotalFree;
    uint32_t FreeSmall;
    uint32_t FreeBig;
    uint32_t Unused;
    uint32_t Overhead;
    uint32_t HeapErrorCode;
} THeapStatus;

/** Debug mask bits of the service library. */
#define BXL_DBG_ECHO_LOG 0x80000000u
#define BXL_DBG_HEAP     0x40000000u
#define BXL_DBG_FILES    0x10000000u

/* ---- journal and log ---- */

/** The journal call: formats into the last journal text, logs it (debug echo, log output) and,
    unless the journal is locked, passes it to the notify callback and the journal output. The
    finished text is handed on as text: a '%' in it is never read as a directive. A failing output
    produces one log line with its error number. */
BASELIB_API void csHLogFmtText(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
BASELIB_API void BX_HLogFmtText(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Formats; echoes to the debug output under 0x80000000; passes to the log output unless the log
    is locked. */
BASELIB_API void csLogFmtText(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Sets the journal output; returns the previous one. */
BASELIB_API THLogOutFunc csSetHLogOutFunc(THLogOutFunc fn);
BASELIB_API THLogOutFunc csSetBX_HLogOutFunc(THLogOutFunc fn);
BASELIB_API THLogOutFunc csGetHLogOutFunc(void);
BASELIB_API void BX_SetOnLogNotfy(TLogNotifyFunc fn, int user);
BASELIB_API void BX_CallOnLogNotfy(int code, const char* text);
BASELIB_API void csSetLogOutFunc(TLogOutFunc fn);
BASELIB_API TLogOutFunc csGetLogOutFunc(void);
/** Raise and lower the journal lock count (never below 0). */
BASELIB_API void csLockHLoggin(void);
BASELIB_API void csUnlockHLoggin(void);
/** Raise and lower the log lock count and, with it, the journal lock count. */
BASELIB_API void csLockLoggin(void);
BASELIB_API void csUnlockLoggin(void);
/** Has no effect (every mode is thread-safe). */
BASELIB_API void csSetMTLogMode(void);
/** The text of the most recent journal entry (a copy of the calling thread, valid until its next call). */
BASELIB_API const char* BRTL_lastMesage(void);

/* ---- debug output and display ---- */

/** When mask & debug mask is non-zero: formats, replaces line feeds with blanks, writes the line
    to the debug-log file when one is open and, for a mask with bit 31 clear, to the display at
    level 100. Secrets must never be passed here. */
BASELIB_API void csOutDbgText(int mask, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
BASELIB_API int csSetDbgOutMask(int mask);
BASELIB_API int csGetDbgOutMask(void);
/** Sets the folder and reopens today's file there; true when a file is open. A folder that does
    not exist, or a file that cannot be opened, leaves no file and gives false. */
BASELIB_API bool enableDebugLog(const char* folder);
/** The folder when set; else ALLUSERSPROFILE when set; else the user's own state folder (created
    with mode 0700). The text stays valid until the calling thread's next call. */
BASELIB_API const char* getDBGLogDir(void);
BASELIB_API void csCloseDefDebug(void);
/** Reopens the file when the local date has changed; whether a file is open, the date value when
    nothing had to be done, or 0 without a folder. */
BASELIB_API long csCheckDbgLogDateTime(void);
/** Reloads the mask descriptions from the file (null: "dbgDescriptors.ini" beside the program). */
BASELIB_API void loadDbgDescriptors(const char* fileName);
BASELIB_API TDisplayFunc csSetDisplayFunc(TDisplayFunc fn);
BASELIB_API TDisplayFunc csGetDisplayFunc(void);
BASELIB_API void csSetDebugDisplayLevel(int level);
BASELIB_API int csGetDebugDisplayLevel(void);
BASELIB_API void setIsDebugged(bool on);
/** At or above the display level with a display function set: its result; otherwise the level. */
BASELIB_API int csDisplayDebugText(const char* text, int level);
BASELIB_API int csDisplayFmtDebugText(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Appends the text (no line end added) to the file named after the program with ".dbg". */
BASELIB_API void csFileDebugText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- message hook ---- */

BASELIB_API void bxlSetShowMessageFunc(TShowMessageFunc fn, void* owner);
BASELIB_API TShowMessageFunc bxlGetShowMessageFunc(void);
/** Formats; shows it through the message callback (unless errors are disabled) with isError 1 for
    a negative code; journals it (line feeds removed) when the code is non-zero or forceLog. */
BASELIB_API void bxlShowErrorMessage(int reserved, int code, bool forceLog, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
BASELIB_API void bxlDisableErrors(void);
BASELIB_API void bxlEnableErrors(void);
/** A ready message callback: writes caption and text to standard error and returns the default
    button (1). */
BASELIB_API int32_t defShowMessageFunc(const char* text, int32_t isError, int32_t help);

/* ---- heap statistics ---- */

/** Bytes in use from the C run time's allocator (every heap block of the process). */
BASELIB_API int getAllocMem(void);
/** Blocks the allocator maps directly from the system (its large blocks). The allocator keeps no
    count of its ordinary blocks, so ordinary allocations do not change this number; the byte count
    of getAllocMem covers them. */
BASELIB_API int getAllocCount(void);
BASELIB_API int getLastAllocMemDelta(void);
BASELIB_API int getLastAllocCountDelta(void);
BASELIB_API int dbgPrintAllocSize(const char* title);
BASELIB_API int dbgPrintAllocCount(const char* title);
BASELIB_API int dbgPrintAllocSizeCount(const char* title);
BASELIB_API uint32_t getHeapStat(THeapStatus* status);
BASELIB_API bool dbgCheckHeap(const char* title);
BASELIB_API bool dbgCheckHeapP(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
BASELIB_API uint32_t logHeapPars(const char* title, bool toDebug);

#ifdef __cplusplus
}

class TCStringList;
/** The mask descriptions: one string per described bit, the bit in the string's object word. */
BASELIB_API TCStringList* getDbgMaskDesctiptors();
#endif
