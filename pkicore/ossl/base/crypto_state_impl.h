// Whether the crypto library still answers calls.
#pragma once

namespace kvo::ossl {

/// True once the crypto library has cleaned itself up (a program's own OPENSSL_cleanup, or its
/// exit-time handler having run before ours): its locks and tables are gone, and nothing may be
/// asked of it or taken out of it any more.
bool cryptoLibraryStopped();

} // namespace kvo::ossl
