// Detection of the processor features that choose the provider's kernels; read once.
#include "cpu_features_impl.h"

#include <cstdlib>

namespace algprov {
namespace {

CpuFeatures detect()
{
    CpuFeatures f;
    __builtin_cpu_init();
    f.avx512vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    f.pclmul = __builtin_cpu_supports("pclmul");
    f.avx2 = __builtin_cpu_supports("avx2");
    f.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return f;
}

} // namespace

const CpuFeatures& cpuFeaturesPresent()
{
    static const CpuFeatures present = detect();
    return present;
}

const CpuFeatures& cpuFeatures()
{
    static const CpuFeatures used =
        std::getenv("ALGPROV_PORTABLE") != nullptr ? CpuFeatures{} : cpuFeaturesPresent();
    return used;
}

} // namespace algprov
