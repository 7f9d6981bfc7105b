// Building blocks of the HTML views of PKI objects: escaped texts, hexadecimal tables, labelled
// rows, numbers, signatures, the status row and the profile's print header and footer.
#pragma once

#include <ctime>

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/export.h>

class TKvo509Base;

namespace kvo_html {

/// text with &, <, > and " written as entities: every text that comes from an object goes through
/// it before it reaches a view.
PKICORE_TEST_API TCString escape(const char* text);

/// "<table cellspacing=0 cellpadding=%d>" with the views' padding (returned, not appended).
PKICORE_TEST_API TCString openTable();
/// The bytes as hexadecimal units of unit bytes, each in a cell after one empty first cell.
PKICORE_TEST_API void hexCells(TCString& html, const unsigned char* bytes, int length, int unit);
/// Rows of perRow units, a last shorter row for what remains.
PKICORE_TEST_API void hexRows(TCString& html, const unsigned char* bytes, int length, int perRow, int unit);
PKICORE_TEST_API void hexTable(TCString& html, const unsigned char* bytes, int length, int perRow, int unit);
/// A one-row two-cell table; label and value go in as markup.
PKICORE_TEST_API void labelledTable(TCString& html, const char* label, const char* value);
PKICORE_TEST_API void labelledRow(TCString& html, const char* label, const char* value);
PKICORE_TEST_API void labelledHexRow(TCString& html, const char* label, const unsigned char* bytes,
                                     int length, int perRow, int unit);
PKICORE_TEST_API void labelledHexTable(TCString& html, const char* label, const unsigned char* bytes,
                                       int length, int perRow, int unit);
PKICORE_TEST_API void labelledNumberRow(TCString& html, const char* label, long number);
/// More than 4 bytes: a labelled hexadecimal table of the big-endian bytes; else the number as
/// "%c0x%lx" (sign or blank). Nothing for null.
PKICORE_TEST_API void bigNumRow(TCString& html, const char* label, const BIGNUM* n, int perRow, int unit);
/// The signature bytes 34 a row, then the algorithm's long name when alg is given; "отсутствует."
/// for a null or empty signature.
PKICORE_TEST_API void signature(TCString& html, const ASN1_BIT_STRING* sig, const X509_ALGOR* alg);
/// The coloured status row of obj, with the date when not 0; nothing for a full page or status 0.
PKICORE_TEST_API void statusRow(TCString& html, TKvo509Base* obj, bool fullPage, std::time_t date);
/// The profile's print header or footer (the system's own markup); nothing without one.
PKICORE_TEST_API void profileHeader(TCString& html, TKvo509Base* obj);
PKICORE_TEST_API void profileFooter(TCString& html, TKvo509Base* obj);

} // namespace kvo_html
