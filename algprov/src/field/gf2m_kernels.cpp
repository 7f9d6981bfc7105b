// Choice of the GF(2^m) multiply and square kernels, made once from the processor's features.
#include "gf2m_impl.h"

#include "cpu_features_impl.h"

namespace algprov {

const Gf2mKernels& gf2mClmulKernelTable();

const Gf2mKernels& gf2mActiveKernels()
{
    // Decided on first use, which the library's start-up makes before any context exists.
    static const Gf2mKernels& active = cpuFeatures().pclmul ? gf2mClmulKernelTable() : gf2mPortableKernels();
    return active;
}

const Gf2mKernels* gf2mClmulKernels()
{
    return cpuFeatures().pclmul ? &gf2mClmulKernelTable() : nullptr;
}

} // namespace algprov
