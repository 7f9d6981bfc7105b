// Russian texts of X.509 v3 extensions: the system's printers over the crypto library's decoded
// extension values, and the system's bit names of key usage and netscape certificate type.
//
// The library's own extension printers stay in place (it lets nobody replace them), so views print
// extensions through these functions. Extensions without a printer of their own here print as the
// library's methods give them, with the system's list separator. Numbers are system numbers (see
// <pkicore/ossl/nids/kvo_objects.h>).
#pragma once

#include <openssl/types.h>
#include <openssl/x509v3.h>

#include <pkicore/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Prints a list of name/value pairs: on one line separated by "; " (ml 0) or one pair per line
/// (ml non-zero), each at indent blanks; an empty list prints the indent and "<ПУСТО>\n".
PKICORE_API void Kvo_X509V3_EXT_val_prn(BIO* out, STACK_OF(CONF_VALUE) * val, int indent, int ml);

/// Prints one extension's value at indent. flag (X509V3_EXT_UNKNOWN_MASK bits) says what to do with
/// an extension the library cannot decode: X509V3_EXT_DEFAULT returns 0, X509V3_EXT_ERROR_UNKNOWN
/// prints "<Ошибка разбора>" (undecodable value) or "<Не поддерживается>" (unknown kind),
/// X509V3_EXT_PARSE_UNKNOWN / X509V3_EXT_DUMP_UNKNOWN print an ASN.1 parse / hex dump. 1 when
/// printed, 0 otherwise.
PKICORE_API int Kvo_X509V3_EXT_print(BIO* out, X509_EXTENSION* ext, unsigned long flag, int indent);

/// Prints a list of extensions: an optional title line, then for each its object's long name,
/// ": " and "крит." for a critical one, a line end, its value at indent + 4 (a hex dump when it does
/// not print) and a line end. 1, or 0 when writing fails.
PKICORE_API int Kvo_X509V3_extensions_print(BIO* out, const char* title,
                                            const STACK_OF(X509_EXTENSION) * exts, unsigned long flag,
                                            int indent);

/// Prints one general name in its one-line form ("email:...", "IP-адрес:..."). 1.
PKICORE_API int Kvo_GENERAL_NAME_print(BIO* out, const GENERAL_NAME* gen);

/// Appends a general name / each of a list of general names to ret as name/value pairs; returns
/// the list (made when ret is NULL; free with sk_CONF_VALUE_pop_free(.., X509V3_conf_free)), NULL
/// when out of memory.
PKICORE_API STACK_OF(CONF_VALUE) * Kvo_i2v_GENERAL_NAME(const GENERAL_NAME* gen, STACK_OF(CONF_VALUE) * ret);
PKICORE_API STACK_OF(CONF_VALUE) *
    Kvo_i2v_GENERAL_NAMES(const GENERAL_NAMES* gens, STACK_OF(CONF_VALUE) * ret);

/// Prints one node of a policy tree (as a chain verification builds it): "Политика: " and the
/// policy at indent, then at indent + 2 "Критчн." or "Не критичн." by the criticality of the
/// certificate policies the node came from, then its qualifiers as the certificate-policies
/// printer shows them, or "Без квалификаторов". The system's form of the crypto library's
/// X509_POLICY_NODE_print, which stays as it is for the library's other users. Nothing for a NULL
/// out or node.
PKICORE_API void Kvo_X509_POLICY_NODE_print(BIO* out, const X509_POLICY_NODE* node, int indent);

/// The bit string of a key usage (nid 83) or netscape certificate type (nid 71) extension from its
/// configuration values: each value names a bit by its long (Russian) or short name. NULL with the
/// X509V3 error "unknown bit string argument" (data: section, name and value of the entry) for an
/// unknown name, or with "unknown extension" for another nid. Free with ASN1_BIT_STRING_free.
PKICORE_API ASN1_BIT_STRING* Kvo_v2i_ASN1_BIT_STRING(int nid, STACK_OF(CONF_VALUE) * values);

#ifdef __cplusplus
}
#endif
