// Process defaults of the profile registry shared by the profile units.
#pragma once

namespace kvo::keys {

/// The process default certificate life in days (0 at load).
int defaultCertLifeDays();

} // namespace kvo::keys
