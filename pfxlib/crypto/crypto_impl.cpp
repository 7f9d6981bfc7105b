// Formatted algorithm-layer refusals and the generator call behind IVs and salts.
#include "crypto_impl.h"

#include <algprov/csp_random.h>
#include <algprov/csp_status.h>

#include <cstdarg>
#include <cstdio>

namespace tev::crypto {

// Failures become heap-allocated exceptions thrown by pointer, so whoever catches one must delete
// it.
CTvCryptoException* cryptoError(int code, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Output beyond 511 bytes is cut off, and the text stays zero-terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A negative code wraps to unsigned: -1 is stored as 0xFFFFFFFF.
    return new CTvCryptoException(nullptr, text, static_cast<std::uint32_t>(code));
}

void randomBytes(std::uint8_t* out, std::size_t n)
{
    const CSPStatus rc = DSTUGenRandom(out, n);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "Ошибка генерации случайных данных. EC=%d.", rc);
    }
}

} // namespace tev::crypto
