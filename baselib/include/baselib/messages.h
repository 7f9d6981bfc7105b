/* Texts of status codes: the facility registry (one text function per facility, the first
   registration of a facility wins) and the service library's message ranges (negative library
   codes with a text table or a text function). */
#pragma once

#include <baselib/export.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Returns the message text of a full status code (facility) or a library code (range). */
typedef const char* (*TBxlTextFunc)(int code);

/** Registers the text function of a facility, keyed by facility & 0x1FF00000. When the facility
    is already registered the call is ignored whole (text function, name and caption): the first
    registration wins. name and caption (null: the empty text) are kept as pointers, so they must
    outlive the registry. Returns the entry's position in the registry. */
BASELIB_API int BRTL_AddFacilityMessages(int facility, TBxlTextFunc textFn, const char* name,
                                         const char* caption);
/** The text of a status code from its facility's text function (called with the full code);
    "Незарегистрированный источник сообщения" for an unregistered facility. Never null unless a
    registered text function returns null. */
BASELIB_API const char* BRTL_GetTextMessage(int code);
/** The same as BRTL_GetTextMessage. */
BASELIB_API const char* bx_message(int code);
/** The facility's short name; the empty text when the facility is not registered. */
BASELIB_API const char* BRTL_GetFacilityText(int code);
/** The facility's caption; the empty text when the facility is not registered. */
BASELIB_API const char* BRTL_GetFacilityCaption(int code);

/** Registers a copy of the code range low..high (inclusive) with its texts: table[high - code],
    or textFn(code) when textFn is set. Ignored when a registered range already contains low. */
BASELIB_API void registerBxlMessages(int low, int high, const char** table, TBxlTextFunc textFn);
/** Removes the range that contains low when its low equals low or its high equals high. */
BASELIB_API void unregisterBxlMessages(int low, int high);
/** Non-zero when a registered range contains the code. */
BASELIB_API int isMessageCodeRegistered(int code);
/** The text of a library code from the first registered range (in registration order) that
    contains it; BRTL_GetTextMessage(code) when none does or the range has no texts. */
BASELIB_API const char* bxlMessageByCode(int code);

/* ---- composed texts: a printf text joined with a code's message ---- */

/** Shows "<text>\n<message>!" (message: BRTL_GetTextMessage(code)) through the message hook
    (bxlShowErrorMessage) with the code and forceLog; the text alone when the message is null. The
    first argument is not used. */
BASELIB_API void BRTL_ShowErrorMessage(int reserved, int code, bool forceLog, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
/** For code 0 does nothing and returns 0; otherwise journals "<text>. <message>" under the code
    (BX_HLogFmtText) and returns the code. */
BASELIB_API int BRTL_hlog(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** As BRTL_ShowErrorMessage with the message bxlMessageByCode(code). */
BASELIB_API void bxlShowErrorLibMessage(int reserved, int code, bool forceLog, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
/** Journals "<text>. <message>!" (message: bxlMessageByCode(code)) under the code; "<text>." when
    the message is null. BX_HLogLibFmtText is the same function. */
BASELIB_API void csHLogLibFmtText(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
BASELIB_API void BX_HLogLibFmtText(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Prints "<text>. Ошибка <code in upper-case hex>:<message>!\n" through c_printf; returns the code. */
BASELIB_API int e_printf(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Formats and writes the text to standard output, converted to the terminal's encoding (UTF-8);
    returns the number of bytes written. */
BASELIB_API int c_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/** Logs "<title>:<len>:<bytes as upper-case hex pairs>" (csLogFmtText, code 0). Never pass secrets. */
BASELIB_API void logBuff(const char* title, const void* data, unsigned len);
/** The same text through the debug display at level 10 (csDisplayFmtDebugText). */
BASELIB_API void debugBuff(const char* title, const void* data, unsigned len);

#ifdef __cplusplus
}
#endif
