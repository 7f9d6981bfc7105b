// Detection of the processor features that choose the provider's kernels, and the cap the
// environment puts on them; read once.
#include "cpu_features_impl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace algprov {
namespace {

// Fills the flags from the compiler's CPU builtins and ignores the environment;
// cpuFeaturesPresent() keeps the result, and chooseKernels() later clears flags in a copy.
CpuFeatures detect()
{
    CpuFeatures f;
    // Needed before __builtin_cpu_supports in case this runs ahead of the static constructors.
    __builtin_cpu_init();
    // All four extensions must be there: a processor with F, BW and VL but no VBMI gets false here
    // and still true in `avx512` below.
    f.avx512vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    f.pclmul = __builtin_cpu_supports("pclmul");
    f.avx2 = __builtin_cpu_supports("avx2");
    f.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return f;
}

// Must stay in ascending order, because best() keeps the last set that matches.
constexpr KernelSet kSets[] = {KernelSet::portable, KernelSet::avx2, KernelSet::avx512vbmi};

bool has(const CpuFeatures& f, KernelSet set)
{
    switch (set) {
    case KernelSet::avx512vbmi:
        return f.avx512vbmi;
    case KernelSet::avx2:
        return f.avx2;
    case KernelSet::portable:
        break;
    }
    return true;
}

// The features left when nothing above `cap` may run.
CpuFeatures capped(CpuFeatures f, KernelSet cap)
{
    // Clears pclmul too, whereas the avx2 cap below leaves it as detected.
    if (cap == KernelSet::portable) {
        return CpuFeatures{};
    }
    if (cap == KernelSet::avx2) {
        f.avx512vbmi = false;
        f.avx512 = false;
    }
    return f;
}

// The portable set matches any processor, so there is always a result; with avx2 set and
// avx512vbmi clear, the loop ends on avx2.
KernelSet best(const CpuFeatures& f)
{
    KernelSet b = KernelSet::portable;
    for (const KernelSet s : kSets) {
        if (has(f, s)) {
            b = s;
        }
    }
    return b;
}

} // namespace

const char* kernelSetName(KernelSet set)
{
    switch (set) {
    case KernelSet::avx512vbmi:
        return "avx512vbmi";
    case KernelSet::avx2:
        return "avx2";
    case KernelSet::portable:
        break;
    }
    return "portable";
}

KernelChoice chooseKernels(const CpuFeatures& present, const char* kernels, const char* portable)
{
    KernelChoice c;
    // The highest set caps nothing, so an unset, empty or unknown name leaves the detected
    // features whole.
    KernelSet cap = KernelSet::avx512vbmi;
    if (kernels != nullptr && *kernels != '\0') {
        bool known = false;
        for (const KernelSet s : kSets) {
            if (std::strcmp(kernels, kernelSetName(s)) == 0) {
                cap = s;
                known = true;
            }
        }
        if (!known) {
            c.note = std::string("ALGPROV_KERNELS=") + kernels +
                     " names no kernel set (portable, avx2, avx512vbmi)";
        } else if (!has(present, cap)) {
            c.note = std::string("ALGPROV_KERNELS=") + kernels + ": this processor lacks that kernel set";
        }
    }
    // Comes after the name is handled, so it overrides any set named there; even an empty value
    // counts.
    if (portable != nullptr) {
        cap = KernelSet::portable;
    }
    c.features = capped(present, cap);
    c.set = best(c.features);
    // Finished last, since the note names the set that really runs.
    if (!c.note.empty()) {
        c.note = "algprov: " + c.note + "; the " + kernelSetName(c.set) + " kernels run\n";
    }
    return c;
}

const CpuFeatures& cpuFeaturesPresent()
{
    static const CpuFeatures present = detect();
    return present;
}

const KernelChoice& kernelChoice()
{
    // The initialiser runs once, even with several threads calling, so the note is printed once
    // and later changes to the environment have no effect.
    static const KernelChoice chosen = [] {
        KernelChoice c = chooseKernels(cpuFeaturesPresent(), std::getenv("ALGPROV_KERNELS"),
                                       std::getenv("ALGPROV_PORTABLE"));
        if (!c.note.empty()) {
            std::fputs(c.note.c_str(), stderr);
        }
        return c;
    }();
    return chosen;
}

const CpuFeatures& cpuFeatures()
{
    return kernelChoice().features;
}

} // namespace algprov
