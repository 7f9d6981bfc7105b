// Building blocks of the HTML views of PKI objects: escaped texts, hexadecimal tables, labelled
// rows, numbers, signatures, the status row and the profile's print header and footer.
#pragma once

#include <ctime>

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/export.h>

class TKvo509Base;
struct DSTU_KEYS;

namespace kvo::ossl {
struct DstuKeyParams;
} // namespace kvo::ossl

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
/// The public key's bytes (RSA: exponent and modulus), then unless noAlgorithm the key type's
/// long name and, for a DSTU 4145 key, its parameters. keyAgreement decodes the key as a
/// key-agreement key. A key that does not decode shows "????" in red.
PKICORE_TEST_API void publicKey(TCString& html, const X509_PUBKEY* pubkey, bool keyAgreement,
                                bool noAlgorithm);
/// The DSTU 4145 parameters of a key-agreement algorithm identifier (formats 1017 and 1018 only);
/// nothing for other algorithms or parameters that do not decode.
PKICORE_TEST_API void algorithmParams(TCString& html, const X509_ALGOR* alg, bool keyAgreement);
/// The table of the record's domain parameters (named curve or explicit fields), with the S-block
/// row unless keyAgreement; nothing without readable parameters.
PKICORE_TEST_API void dstuParams(TCString& html, const DSTU_KEYS* keys, bool keyAgreement);
/// The S-block's packed bytes, or "по-умолчанию" when the parameters carry none.
PKICORE_TEST_API void sBlockRow(TCString& html, const kvo::ossl::DstuKeyParams& pars);
/// The coloured status row of obj, with the date when not 0; nothing for a full page or status 0.
PKICORE_TEST_API void statusRow(TCString& html, TKvo509Base* obj, bool fullPage, std::time_t date);
/// The profile's print header or footer (the system's own markup); nothing without one.
PKICORE_TEST_API void profileHeader(TCString& html, TKvo509Base* obj);
PKICORE_TEST_API void profileFooter(TCString& html, TKvo509Base* obj);

} // namespace kvo_html
