// Key life cycle steps of the container context that work on its key container alone: key
// generation and activation, the default-keys check, the choice of keys to change, and the key
// records handed to clients with their byte order.
#pragma once

#include <cstdint>

#include <baselib/TCString.h>
#include <pkiapi/TVmNDefKeysChkInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/dstu_records.h>

class TCBaseDomainPars;
class TCBaseUserKeysContext;
class TCIdentifier;
class TCPrivateKey;
class TKvo509;

namespace kvo::pkiapi {

/// Key kinds of the generation, activation and change flag words.
constexpr unsigned kKeysSign = 0x20000;
constexpr unsigned kKeysAgreement = 0x10000;
/// Generation: the signing key always, the key-agreement key when the container has default
/// key-agreement parameters.
constexpr unsigned kKeysByProfile = 0x40000;
/// Change: only kinds whose active key exists.
constexpr unsigned kKeysOnlyExisting = 0x8000;
/// A certificate flag: the certificate's key-agreement key is changed with its signing key.
constexpr unsigned kCertDiffEncode = 0x40000;

/// Signing flags of a signed request.
constexpr unsigned kSignAttachCert = 1;
constexpr unsigned kSignAttachChain = 2;
constexpr unsigned kSignByEncodeCert = 4;

/// Room for a signed request made without a caller's buffer.
constexpr unsigned kInternalRequestRoom = 32768;

// Key-usage bit masks of the bit string (bit 0 digitalSignature): a new signing key's request
// carries digitalSignature and nonRepudiation and never keyEncipherment, dataEncipherment or
// keyAgreement; a key-agreement key's request carries keyAgreement alone.
constexpr unsigned kSignKUSet = 0x3;
constexpr unsigned kSignKUClear = 0x1C;
constexpr unsigned kEncodeKUSet = 0x10;
constexpr unsigned kEncodeKUClear = 0x3;
// createFromCSP: a request for the new key-agreement key.
constexpr unsigned kRequestForEncodeKey = 2;

/// 0xC0800007 for an empty container, 0xC080001E for one still enciphered, else 0.
PKIAPI_TEST_API KvoStatus checkUsable(const TCBaseUserKeysContext& ctx);

/// The kinds (kKeysSign, kKeysAgreement) a next-keys generation makes for the flags.
PKIAPI_TEST_API unsigned nextKeysSelection(unsigned flags, bool hasDefEncodePars);
/// The kinds a key change makes for the flags: with kKeysOnlyExisting the signing kind only when
/// an active signing key exists, the key-agreement kind only when an active key-agreement key
/// exists that is not the signing key (another identifier) or there is no active signing key.
PKIAPI_TEST_API unsigned changeKeysSelection(unsigned flags, const TCBaseUserKeysContext& ctx);
/// True when one next key serves both roles: the new key-agreement key carries the new signing
/// key's identifier, so the signing key's request is the request of both.
PKIAPI_TEST_API bool nextKeyShared(const TCBaseUserKeysContext& ctx);

/// Generates the container's next keys of the kinds the flags select (an empty container gets a
/// UID first), gives the new key-agreement key the new signing key's identifier where the
/// parameters allow, then saves (update). The first failure, else the save's status.
PKIAPI_TEST_API KvoStatus generateContainerNextKeys(TCBaseUserKeysContext& ctx, unsigned flags);
/// A new key-agreement key under pars (null: the default key-agreement parameters, else fresh
/// DSTU 4145 parameters of curve 10) inside one update bracket. An existing new key counts as
/// success. On success newID (when given) receives its identifier and the bracket closes (its
/// save's status is returned); when the generation or that save fails, what it changed (the
/// container's UID included) is taken back and nothing is saved.
PKIAPI_TEST_API KvoStatus generateEncodeKey(TCBaseUserKeysContext& ctx, TCIdentifier* newID,
                                            const TCBaseDomainPars* pars);

/// True when key exists, the container holds its certificate and now is at or after the
/// certificate's not-before time. name receives the certificate's common name whenever the
/// certificate is found.
PKIAPI_TEST_API bool keyDue(TCBaseUserKeysContext& ctx, TCPrivateKey* key, TCString& name);
/// "ЭЦП", "связи" or "ЭЦП и связи" for the activated kinds.
PKIAPI_TEST_API const char* activatedKindsText(unsigned bits);

/// The default-keys check with a look-ahead of days. info (may be null) receives the details.
/// 0xC0800007, 0xC080001E; 0x80800001 or 0x80800002 when a key is due; 0xC080001F for an
/// expired signing certificate with days 0; 0 when nothing is due.
PKIAPI_TEST_API KvoStatus checkDefaultKeys(TCBaseUserKeysContext& ctx, int days, TVmNDefKeysChkInfo* info);

/// The key record of key with the container's UID: 0xC0800019 without a key, 0xC0800005 for a
/// null record, else the key's status. Kept as it is: keys of little-endian parameter sets
/// (algorithm word 0x2000) are stored, and so copied, least significant byte first, and the
/// provider takes numbers most significant byte first; with convert such a record is turned by
/// convertKeyRecord, which gives its private key and public point in the provider's order. The
/// record holds the private key: the caller wipes it.
PKIAPI_TEST_API KvoStatus fillKeyRecord(TCBaseUserKeysContext& ctx, TCPrivateKey* key,
                                        __Kvo_CDSTUDomainKey* rec, bool convert);
/// Reverses in place, when algWord carries 0x2000, the private key and the public point (x, and
/// y when present); with 0x20 also the base point (x, and y when present); with 0x410 also the
/// curve coefficient b. Parameters without 0x2000 leave the record unchanged.
PKIAPI_TEST_API void convertKeyRecord(__Kvo_CDSTUDomainKey& rec, uint16_t algWord);
/// The container's 64-bit UID as a number record, most significant byte first.
PKIAPI_TEST_API void setContainerUid(__Kvo_CDSTUBigNum& num, uint64_t uid);

/// At unload: the key containers' activator of new keys is this library's no longer (the one it
/// replaced when it loaded is put back), unless another was registered since. The containers are
/// the PKI core's and outlive this library, which a program may load and unload again (as a
/// database module that links it does).
void forgetNewKeysActivator();

} // namespace kvo::pkiapi
