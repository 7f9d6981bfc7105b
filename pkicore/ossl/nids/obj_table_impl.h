// The system object table and its registry: rows, sorted indexes, run-time additions and the
// two-way map between the system's object numbers and the crypto library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <openssl/types.h>

#include <pkicore/export.h>

/// One object of the system table. der holds the DER content bytes of the object identifier
/// (derLen 0: the object has none); sn and ln are code page 1251 texts.
struct KvoObjRow
{
    int nid;
    const char* sn;
    const char* ln;
    const char* der;
    unsigned derLen;
};

/// The generated rows in NID order; NIDs without an object have no row.
extern PKICORE_TEST_API const KvoObjRow kvoObjRows[];
extern PKICORE_TEST_API const size_t kvoObjRowCount;

namespace kvo::ossl {

/// First number given to objects created at run time.
constexpr int kFirstDynamicNid = 1066;

/// Builds the registry once (indexes, the number map with the library, the two signature-algorithm
/// rows) and checks that every row's identifier round-trips through the library. True when the
/// registry is usable; later calls return the first result.
PKICORE_TEST_API bool objRegistryReady();

/// Whether a system number names an object (a table row the library took, or a run-time addition),
/// without entering anything in the library's table.
bool knownNid(int nid);
/// The library's number for a system number; 0 when there is none (or the registry failed). An
/// object added at run time enters the library's table here, at its first use.
PKICORE_TEST_API int nidToOssl(int nid);
/// The system's number for a library number; 0 when the system does not know the object.
PKICORE_TEST_API int nidFromOssl(int osslNid);

/// The system row of a number below kFirstDynamicNid, or null for a number without an object.
PKICORE_TEST_API const KvoObjRow* rowOf(int nid);

/// Names of a system number (table row or run-time addition); null when unknown.
const char* shortNameOf(int nid);
const char* longNameOf(int nid);

/// System numbers by short name, long name (texts compared byte for byte) or DER content bytes of
/// an identifier; 0 when no object has it.
int nidOfShortName(const char* sn);
int nidOfLongName(const char* ln);
int nidOfDer(const unsigned char* der, size_t len);

/// Adds an object at run time under the next free system number (identifier as DER content bytes,
/// non-empty; names optional). Returns the number, or 0 when a name or the identifier is taken
/// or the library refuses it (an error is queued).
int addObject(const unsigned char* der, size_t len, const char* sn, const char* ln);
/// The number of the object with this identifier (DER content bytes, non-empty), for an object that
/// is found by its identifier alone and whose names are only labels: a known object's number, else a
/// new object's, which gets those of the names (optional, non-empty) that no object holds yet and
/// none of the others. 0 only when the library refuses the identifier (an error is queued).
int objectOfIdentifier(const unsigned char* der, size_t len, const char* sn, const char* ln);

/// The crypto library takes in an object added at run time only at its first use there (see nidToOssl),
/// yet its configuration parsers find objects by name and its printers name the objects they know. These
/// enter beforehand the run-time objects such a call of the library will meet, so that it treats them
/// alike whether or not they were used before:
/// - every object a configuration text names by its short or long name (a value, or every name and
///   value of a configuration database);
void enterObjectsNamedIn(std::string_view text);
void enterObjectsNamedIn(const CONF* conf);
/// - every object among a name's attribute types;
void enterObjectsOfName(const X509_NAME* name);
/// - every object whose identifier a DER encoding holds (in any primitive element).
void enterObjectsIn(const unsigned char* der, size_t len);

/// The sorted indexes, for their tests: rows ordered by short name, by long name and by identifier.
PKICORE_TEST_API const KvoObjRow* const* snIndex(size_t* count);
PKICORE_TEST_API const KvoObjRow* const* lnIndex(size_t* count);
PKICORE_TEST_API const KvoObjRow* const* oidIndex(size_t* count);

} // namespace kvo::ossl
