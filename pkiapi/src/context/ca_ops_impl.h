// What the certification and database functions on contexts share: the CA mode, the context's live
// database session, the administrator tests, issuer loading and chains with the database as a
// second source.
#pragma once

#include <cstdint>

#include <baselib/TCString.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

class TCXCertsChain;
class TKvo509;

namespace kvo::pkiapi {

/// Status values of database records written or compared here.
constexpr std::int32_t kStatusInForce = 0x2002;
constexpr std::int32_t kStatusLocked = 0x100;
constexpr std::int32_t kStatusConfirmed = 0x1001;
constexpr std::int32_t kStatusSignedCA = 0x1003;
constexpr std::int32_t kStatusSigned = 0x1004;
constexpr std::int32_t kStatusNextKeys = 0x1005;

/// Certificate flags: a start certificate, and a CA certificate (never revoked or locked here).
constexpr std::uint32_t kFlagStart = 0x8;
constexpr std::uint32_t kFlagCA = 0x2000000;

/// The process-wide CA mode (a plain global: set while no CA work runs).
bool caMode();
void setCaMode(bool on);
/// The status of a request an administrator signs: 4099 in CA mode, else 4100.
std::int32_t adminRequestStatus();
/// The status of a next-key request signed with cert: 4100 for profiles 110 and 111, else 4101.
std::int32_t nextKeysRequestStatus(TKvo509& cert);

/// The context's database session when it is live, else 0.
PKIAPI_TEST_API HKvoDB liveSession(TKvo509Csp& csp);
/// Closes the context's database session, if it has one.
void closeSession(TKvo509Csp& csp);

/// The rights test: 0xC0800025 for an empty container or no own certificate, 0xC0800023 when the
/// own certificate lacks the flag of a right asked (1: 0x2, 2: 0x2000, 4: 0x80), else 0.
KvoStatus checkAdminRights(TKvo509Csp& csp, std::uint32_t rights);
/// The administrator-certificate test: 0xC080002A without own certificate, 0xC080002C for a start
/// certificate, 0xC0800030 without root; with a session the own certificate's revocation answer
/// (a failure returned) and, with verify, its signature checked with its issuer.
KvoStatus checkAdminCertificate(TKvo509Csp& csp, HKvoDB db, bool verify);
/// issuer becomes the issuer of the own certificate, from the container, else from the database
/// (db may be 0); 0xC080002E (journalled with the owner's name) when neither has it.
KvoStatus loadOwnIssuer(TKvo509Csp& csp, HKvoDB db, TKvo509& issuer);
/// Builds cert's chain, each issuer from the context's container, else from its live session.
KvoStatus loadChainWithBase(TKvo509Csp& csp, TCXCertsChain* chain, TKvo509* cert);

} // namespace kvo::pkiapi
