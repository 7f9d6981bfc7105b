// Processor features the provider's accelerated kernels need, detected once at library start.
#pragma once

#include <algprov/export.h>

namespace algprov {

struct CpuFeatures
{
    bool avx512vbmi = false; // AVX-512 F, BW, VL and VBMI: byte permutes over 64-byte tables
    bool pclmul = false;     // carry-less multiply
    bool avx2 = false;       // 256-bit integer vectors
    bool avx512 = false;     // AVX-512 F and VL: 512-bit vectors and mask registers
};

/// What this processor offers, with every feature cleared when the environment variable
/// ALGPROV_PORTABLE is set (it forces the portable kernels, for tests and comparisons).
ALGPROV_TEST_API const CpuFeatures& cpuFeatures();

/// What this processor offers, whatever the environment says (tests compare kernels with it).
ALGPROV_TEST_API const CpuFeatures& cpuFeaturesPresent();

} // namespace algprov
