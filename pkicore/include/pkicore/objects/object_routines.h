// Routines the PKI objects, the client API and the viewer share: texts of role flags, object
// statuses and registration-service replies, day-granular dates, profile identifiers, user and
// text identifiers, OpenSSL error logging, attribute getters and the key-container buffer test.
#pragma once

#include <cstdint>
#include <ctime>

#include <openssl/types.h>
#include <openssl/x509.h>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/export.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>

class TKvo509;
class TKvo509Base;
class TX509v3ExtList;
class TCASN1Time;

// ---- extensions and attributes -------------------------------------------------------------

/// Deletes and frees the first extension with the number; 1 when one was deleted, else 0.
PKICORE_API int delV3ExtByNid(int nid, STACK_OF(X509_EXTENSION) * exts);
/// Appends to out (not cleared) the short name, else the dotted text, of each certificate policy;
/// true when out then holds a text. False without the policies extension.
PKICORE_API bool getPolicyShortNames(TX509v3ExtList* exts, TCStringList* out);
/// A new stack of duplicates of every attribute, in order (free with
/// sk_X509_ATTRIBUTE_pop_free(.., X509_ATTRIBUTE_free)); null for null or when any attribute
/// cannot be duplicated (nothing is then shared with the source).
PKICORE_API STACK_OF(X509_ATTRIBUTE) * dupX509Attrs(STACK_OF(X509_ATTRIBUTE) * sk);
/// A new attribute of nid holding value as its one ASN1_TYPE of type; value passes to the attribute
/// on success and stays the caller's on failure (null).
PKICORE_API X509_ATTRIBUTE* X509_ATTRIBUTE_single_create(int nid, int type, void* value);

/// The value of an object's extension read through an extension template line: the
/// template's own value, else the value of its one parameter; empty without an extension list,
/// without the extension, when the values do not read back, or when the template has several
/// parameters.
PKICORE_API TCString getExtText(TKvo509Base* obj, const char* line);
/// The text of one subject directory attribute of an object, by the attribute's long name.
PKICORE_API TCString getSubjectDirAttributeStr(TKvo509Base* obj, const char* longName);

// ---- texts ---------------------------------------------------------------------------------

/// Text of one role-flag bit; null for 0, several bits or an unknown bit.
PKICORE_API const char* getFlagText(unsigned int bit);
/// The texts of the bits 0x1 to 0x40000 set in flags, joined by ","; empty for none.
PKICORE_API TCString getFlagsDescriprion(unsigned int flags);
/// Text of an object status (bit 0x100 ignored); a failure status code gets its message text.
PKICORE_API const char* getXStatusText(unsigned int code);
PKICORE_API TCString getXStatusText_lwr(unsigned int code);
/// Text of a registration-service reply code.
PKICORE_API const char* getXErrorText(int code);
/// The big-endian bytes of bn as "XX:" items, a line feed after every 16th; html: a table of
/// 16 cells a row. "--" for null.
PKICORE_API TCString BN2TCString(const BIGNUM* bn, bool html);

// ---- dates (seconds) -----------------------------------------------------------------------

/// The start of the UTC day of t.
PKICORE_API std::time_t roundDate(std::time_t t);
/// roundDate(a) - roundDate(b): 0 on the same UTC day.
PKICORE_API std::time_t cmpDate(std::time_t a, std::time_t b);
/// The state of a certificate by its validity: 0x2001 not yet valid, 0x2002 valid, 0x2006
/// expired; 0 for null.
PKICORE_API long certStateByDate(TKvo509* crt);
/// t is at or after the start of today (the current time moved by the time zone when local).
PKICORE_API bool isNowDate(std::time_t t, bool local);

// ---- profile identifiers -------------------------------------------------------------------

/// The dotted OID text of the profile extension into out when the list has one that decodes;
/// out is left as it was otherwise. Returns out.
PKICORE_API TCString& getProfileIDStr(TX509v3ExtList* exts, TCString& out);
/// The last arc of the profile OID; 0 without a decodable profile extension.
PKICORE_API int getProfileID(TX509v3ExtList* exts);
PKICORE_API TCString getBaseProfileIDStr(TKvo509Base* obj);
PKICORE_API int getBaseProfileID(TKvo509Base* obj);
/// The decimal number after the last "."; -1 for an empty text or one without ".".
PKICORE_API int scanProfileID(const TCString& text);

// ---- identifiers ---------------------------------------------------------------------------

/// The 64-bit user identifier: the GOST 28147 MAC, under the built-in default key, of the
/// object's identifying texts (profile caption and masked attributes, else the subject entries),
/// upper-cased, trimmed, sorted and taken once each. 0 when there is no text or the MAC fails.
PKICORE_API std::uint64_t makeUserID(TKvo509Base* obj);
/// makeUserID as the big-endian bytes of the INTEGER; empty for 0.
PKICORE_API TCASN1OctetString makeUserSerial(TKvo509Base* obj);
/// The GOST 28147 MAC under the built-in default key of the text's bytes, read in memory order;
/// 0 for null or when the MAC fails.
PKICORE_API std::uint64_t idFromText(const char* text);

// ---- OpenSSL errors and objects ------------------------------------------------------------

/// Drops the crypto library's cached key identifiers and extension flags of x (in/out), so that
/// they are read again from its extensions; a certificate that does not encode keeps them.
/// Returns x.
PKICORE_API X509* X509_freeCached(X509* x);
/// Frees x (its cached values with it); null.
PKICORE_API X509* X509_freeEx(X509* x);
PKICORE_API void clearSSLErrors();
/// Journals every error on OpenSSL's queue as 0xC0400000 | (error & 0xFFFFF) and empties it; 0.
PKICORE_API int logLastSSLErrors();
/// The last recorded OpenSSL error text; null while none is recorded.
PKICORE_API const char* getLastOpenSLLErrorText();
/// 1017 for every DSTU 4145 key number, else nid.
PKICORE_API int mapDSTU_PB_nid(int nid);
/// The number of the object with that OID text, made when unknown; 0 when it cannot be made.
PKICORE_API int dll_OBJ_create(const char* oid, const char* sn, const char* ln);

// ---- key container buffer -----------------------------------------------------------------

/// len is above 36 and the 36-byte key-container header at buf carries the CRC of its first 32
/// bytes in bytes 32 to 35.
PKICORE_API bool isNCTXBuff(const void* buf, unsigned int len);

// ---- attribute getters ---------------------------------------------------------------------

/// Fills out with the named attribute of obj; true when it had a value.
using XAttrGetter = bool (*)(const char* name, TCString& out, const TKvo509Base* obj);
/// Registers fn under name (case ignored), replacing an earlier function.
PKICORE_API void addXAttrGetter(const char* name, XAttrGetter fn);
/// Drops every registered getter, then registers the built-in ones: the subject directory
/// attributes ("DRFOUCode", "EDRPOUCode", "unzr", "velmarExternalUserID"), "email", the key
/// identifiers, validity, subject, issuer and serial number ("x509..."), the DER encoding as
/// hexadecimal text ("userCertificate", "caCertificate", with ";binary"), the public key's and the
/// key-agreement key's algorithm, "xcrt" and "subjSerial". Run at library start.
PKICORE_API void initDefXAttrGetters();
/// The function registered under name; null when none.
PKICORE_API XAttrGetter findXGetter(const char* name);
/// "subj.SN" and "iss.SN" give a subject or issuer entry; any other name its getter's value, else
/// the subject entry with that short name.
PKICORE_API TCString getX509Par(const TCString& name, const TKvo509Base* obj);
/// The values of the '+'-separated names, concatenated.
PKICORE_API TCString getX509Arg(const TCString& request, const TKvo509Base* obj);
/// The time's own digits; with the directory mode on, a final "Z" becomes ".0Z".
PKICORE_API TCString timeToADFormat(const TCASN1Time& t);
PKICORE_API void setADTimeMode(unsigned mode);
