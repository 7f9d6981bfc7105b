// The DSTU 4145 contexts' random bytes: the provider's process-wide generator.
#include "dstu_impl.h"

#include <algprov/csp_random.h>

namespace algprov {

CSPStatus dstuGeneratorBytes(std::uint8_t* buf, std::size_t len)
{
    return DSTUGenRandom(buf, len);
}

} // namespace algprov
