// The DSTU 4145 contexts' random bytes: the provider's process-wide generator.
#include "dstu_impl.h"

namespace algprov {

CSPStatus dstuGeneratorBytes(std::uint8_t*, std::size_t)
{
    return DSTU_ERR_RNG_NOT_SEEDED;
}

} // namespace algprov
