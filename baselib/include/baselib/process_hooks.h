/* The process-wide abort and exit hooks every library of the system shares, the fatal-error
   path that ends the process with exit code 3, and the single-instance check of a program. */
#pragma once

#include <baselib/export.h>

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Ten words handed to the abort hook; the first is the show flag (1 when the path starts): the
    hook clears it to suppress the fatal message. */
typedef struct AbortRecord
{
    int32_t show;
    int32_t reserved[9];
} AbortRecord;

typedef int32_t (*TOnAbortFunc)(int32_t user, AbortRecord* record);
typedef void (*TOnExitFunc)(int32_t user);

/** Installs the abort hook and its user word (null removes it). */
BASELIB_API void setOnAbort(TOnAbortFunc fn, int user);
/** Calls the abort hook; its result, or 0 when none is installed. */
BASELIB_API int doOnAnbort(AbortRecord* record);
/** Installs the exit hook and its user word; it runs once at normal process exit. */
BASELIB_API void setOnExit(TOnExitFunc fn, int user);
BASELIB_API void doOnExit(void);
BASELIB_API int aborting(void);
BASELIB_API void setAbortring(int on);
BASELIB_API void* getMainInstance(void);
BASELIB_API void setMainInstance(void* module);

/** The fatal-error path: raises the abort signal when the process handles it; then calls the
    abort hook, shows "Критическая ошибка! ..." unless the hook cleared the show flag, and ends
    the process at once with exit code 3 (no exit processing, the exit hook included). */
BASELIB_API void bxlAbort(void) __attribute__((noreturn));

/** Whether another instance of the program (name; null: the program file's name) runs for this
    user. The first instance claims the name until it ends and returns false; a later one sends
    it the registered message with wp and lp, without waiting, and returns true. */
BASELIB_API bool checkIsAppAlreadyRunning(const char* name, uintptr_t wp, intptr_t lp);
/** The message registered by checkIsAppAlreadyRunning (0 before). */
BASELIB_API unsigned getAppWMCommand(void);

#ifdef __cplusplus
}
#endif
