// Database identifiers of CRLs: a delta CRL is filed under the first half of its base CRL's
// identifier, so the two forms tell base and delta apart.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

/// The first half of id (its length divided by 2, rounded down) when id has 64 or more
/// characters, else id unchanged.
PKICORE_API TCString getDeltaDBIDStr(const TCString& id);
/// True when id (null counts as empty) has at most 32 characters: the identifier of a delta CRL.
PKICORE_API bool isDeltaCrlDBIDStr(const char* id);
