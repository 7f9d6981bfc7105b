// Processor features the provider's accelerated kernels need, detected once at library start, and
// the kernel set chosen from them and from the environment.
#pragma once

#include <algprov/export.h>

#include <string>

namespace algprov {

struct CpuFeatures
{
    bool avx512vbmi = false; // AVX-512 F, BW, VL and VBMI: byte permutes over 64-byte tables
    bool pclmul = false;     // carry-less multiply
    bool avx2 = false;       // 256-bit integer vectors
    bool avx512 = false;     // AVX-512 F and VL: 512-bit vectors and mask registers
};

/// The GOST 28147 kernel sets, slowest first; each needs the features of those below it.
enum class KernelSet {
    portable,
    avx2,
    avx512vbmi,
};

/// The set's name as ALGPROV_KERNELS takes it and the benchmarks print it.
ALGPROV_TEST_API const char* kernelSetName(KernelSet set);

struct KernelChoice
{
    CpuFeatures features; // what the provider's kernels may use
    KernelSet set = KernelSet::portable;
    std::string note; // for standard error when the environment asked for what cannot run; else empty
};

/// Chooses the kernels from the processor's features `present` and the values of the environment
/// variables ALGPROV_KERNELS (`kernels`) and ALGPROV_PORTABLE (`portable`), each null when unset.
/// ALGPROV_KERNELS caps the choice at a named set: the best set the processor has at or below it
/// runs, and the features above it are cleared (`portable` clears every one). A value naming no
/// set, or a set the processor lacks, gives a note. ALGPROV_PORTABLE set to anything caps at the
/// portable set. Touches no global state.
ALGPROV_TEST_API KernelChoice chooseKernels(const CpuFeatures& present, const char* kernels,
                                            const char* portable);

/// The choice made once from this processor and this process's environment; its note, if any,
/// has been written to standard error once.
ALGPROV_TEST_API const KernelChoice& kernelChoice();

/// What the provider's kernels may use: kernelChoice().features.
ALGPROV_TEST_API const CpuFeatures& cpuFeatures();

/// What this processor offers, whatever the environment says (tests compare kernels with it).
ALGPROV_TEST_API const CpuFeatures& cpuFeaturesPresent();

} // namespace algprov
