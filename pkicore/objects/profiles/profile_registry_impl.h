// Process defaults of the profile registry, kept beside the profiles that answer with them and
// shared by the profile units.
#pragma once

namespace kvo::keys {

/// The process default certificate life in days (0 at load).
int defaultCertLifeDays();
/// Sets the process default certificate life in days.
void setDefaultCertLifeDays(int days);

} // namespace kvo::keys
