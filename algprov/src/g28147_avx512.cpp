// AVX-512 GOST 28147-89 kernels (placeholder until the vector kernels land): none offered.
#include "g28147_impl.h"

namespace algprov::g28147 {

const Kernels* avx512Kernels()
{
    return nullptr;
}

} // namespace algprov::g28147
