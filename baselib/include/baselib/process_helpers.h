/* Small process helpers: comparators of texts, values and memory blocks, checksums, hexadecimal
   and address texts, the keyboard layout name and the library's code texts. */
#pragma once

#include <baselib/export.h>

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** 1 when the first operand is greater, -1 when smaller, 0 when equal (charMemCmp: memcmp's sign
    value). Memory blocks are compared as little-endian words in memory order, the tail that does
    not fill a word through the next smaller word size. */
BASELIB_API int stringCmp(const char* a, const char* b);
BASELIB_API int stringICmp(const char* a, const char* b);
BASELIB_API int charMemCmp(const void* a, const void* b, int n);
BASELIB_API int shortCmp(const void* a, const void* b);
BASELIB_API int intCmp(const void* a, const void* b);
BASELIB_API int int64Cmp(const void* a, const void* b);
BASELIB_API int shortMemCmp(const void* a, const void* b, unsigned n);
BASELIB_API int intMemCmp(const void* a, const void* b, unsigned n);
BASELIB_API int int64MemCmp(const void* a, const void* b, unsigned n);
BASELIB_API int voidMemCmp(const void* a, const void* b, int n);

/** 16-bit sum of the bytes. */
BASELIB_API short checkSum(const void* p, unsigned n);
/** Below 128 bytes the 32-bit sum of the bytes; otherwise the sum of the little-endian 32-bit
    words plus the remaining bytes. */
BASELIB_API int longCheckSum(const void* p, unsigned n);
/** "%02X " per byte into buf; buf stays empty when it cannot hold 3 x len + 1 characters. */
BASELIB_API void bin2hex(const void* data, int len, char* buf, int bufSize);
/** Removes control character 3 (the first of two in a row) and turns line feeds into blanks. */
BASELIB_API void removeSpecial(char* s);
BASELIB_API bool r_isSpace(int c);
/** The four bytes of ip in memory order as "a.b.c.d"; out holds 16 characters. */
BASELIB_API void ipToText(unsigned ip, char* out);
/** Splits the text at its dots (writing terminators into it) and stores up to four numbers as
    bytes in memory order. */
BASELIB_API unsigned textToIp(char* text);
/** false for more than 16 characters or at the first non-hexadecimal one (v keeps the digits read). */
BASELIB_API bool hex2ui64(const char* s, uint64_t* v);
/** The value of at most 16 leading hexadecimal digits. */
BASELIB_API uint64_t hex2ui64_nc(const char* s);
BASELIB_API void Delay(int ms);
/** The library's text of a code -253..-201; the empty text for any other. */
BASELIB_API const char* rtlTextError(int code);
BASELIB_API bool isRTLError(int code);
/** The current keyboard layout: "english", "русская", "українська" or "Unknown !" ("en", "ru",
    "uk", "def" for the short form), upper case while Caps Lock is on. */
BASELIB_API const char* getKBLayoutName(void);
BASELIB_API const char* getKBLayoutNameSN(void);

/** A program's source of the current keyboard layout (409, 419, 422 or any other number for an
    unknown one); capsLock (out, never null) tells whether Caps Lock is on. The library has no
    keyboard state of its own: without a provider the layout is unknown. */
typedef int (*TKBLayoutProvider)(bool* capsLock);
/** Installs the provider (null removes it); returns the one it replaces. */
BASELIB_API TKBLayoutProvider setKBLayoutProvider(TKBLayoutProvider provider);

#ifdef __cplusplus
}
#endif
