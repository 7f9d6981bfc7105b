// Replacement of pieces of texts, and the three HTML character entities of the system's views.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

/// tcsReplaceString flags: repeat until `from` no longer occurs; find `from` ignoring case.
constexpr unsigned kReplaceAll = 1;
constexpr unsigned kReplaceIgnoreCase = 2;

/// Replaces the first occurrence of from in s by to; with kReplaceAll again, each time searching
/// from the start of the text, until from no longer occurs. When to itself contains from, the
/// repetition would never end: then every occurrence of the original text is replaced once, left
/// to right. Returns the number of replacements; 0 when from is empty, equals to, or is absent.
BASELIB_API unsigned tcsReplaceString(TCString& s, const TCString& from, const TCString& to, unsigned flags);

/// Replaces every double quote by "&quot;", every "<" by "&lt;" and every ">" by "&gt;"; the
/// ampersand is left alone. Returns s.
BASELIB_API TCString& chr2htmStr(TCString& s);
/// Replaces every "&quot;", "&lt;" and "&gt;" by its character. Returns s.
BASELIB_API TCString& htm2chrStr(TCString& s);
/// chr2htmStr and htm2chrStr on a copy.
BASELIB_API TCString chr2htm(const TCString& s);
BASELIB_API TCString htm2chr(const TCString& s);

/// Cuts the last character of s when it equals d; an empty string is left alone. Returns s.
BASELIB_API TCString& removeLastDelimiter(TCString& s, char d);
