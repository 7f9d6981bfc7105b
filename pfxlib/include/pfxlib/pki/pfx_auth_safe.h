// The PFX steps that work on the authenticated safe: reading its safe contents (plain and PBES2
// encrypted) and wrapping a safe into a new PFX with or without MAC data.
#pragma once

#include <pfxlib/asn1/CTvAuthentificatedSafe.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tev::pki {

/// The safe contents of the PFX's authenticated safe, in order, encrypted ones decrypted with the
/// text form of the password. Throws as CTvAuthentificatedSafe::getSafeContents.
PFXLIB_API std::vector<asn1::TvPKCS12SafeContentsPtr> PfxReadSafeContents(const asn1::CTvPfx& pfx,
                                                                          std::u16string_view password);

/// A new PFX around the safe with MAC data: HMAC-GOST 34.311 over the safe's DER under a key from the
/// password and a fresh 32-byte salt, with the iteration count given.
PFXLIB_API std::shared_ptr<asn1::CTvPfx> PfxMakeWithMac(std::u16string_view password,
                                                        std::uint32_t iterations,
                                                        const asn1::CTvAuthentificatedSafe& safe);
/// A new PFX around the safe without MAC data.
PFXLIB_API std::shared_ptr<asn1::CTvPfx> PfxMakeWithoutMac(const asn1::CTvAuthentificatedSafe& safe);

} // namespace tev::pki
