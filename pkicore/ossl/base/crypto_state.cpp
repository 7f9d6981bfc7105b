#include "crypto_state_impl.h"

#include <openssl/crypto.h>

namespace kvo::ossl {

bool cryptoLibraryStopped()
{
    // After the clean-up the library cannot be started again and its start answers 0; before it,
    // with nothing asked of it, every step of the start has run once already and is not run again.
    return OPENSSL_init_crypto(0, nullptr) != 1;
}

} // namespace kvo::ossl
