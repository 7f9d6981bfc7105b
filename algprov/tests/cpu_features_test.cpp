// The choice of kernels from the processor's features and the environment's cap on them.
#include "cpu_features_impl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using algprov::chooseKernels;
using algprov::CpuFeatures;
using algprov::KernelSet;

constexpr CpuFeatures kVbmi = {true, true, true, true};    // AVX-512 with VBMI, AVX2, carry-less multiply
constexpr CpuFeatures kAvx2 = {false, true, true, false};  // AVX2 and carry-less multiply
constexpr CpuFeatures kOld = {false, true, false, false};  // carry-less multiply only
constexpr CpuFeatures kAvx512 = {false, true, true, true}; // AVX-512 without VBMI

struct Row
{
    const char* name;
    CpuFeatures present;
    const char* kernels;  // ALGPROV_KERNELS, null when unset
    const char* portable; // ALGPROV_PORTABLE, null when unset
    KernelSet set;
    CpuFeatures features;
    const char* note; // what the note must say, null when there must be none
};

const Row kRows[] = {
    {"best set without a cap", kVbmi, nullptr, nullptr, KernelSet::avx512vbmi, kVbmi, nullptr},
    {"AVX2 processor", kAvx2, nullptr, nullptr, KernelSet::avx2, kAvx2, nullptr},
    // AVX-512 without VBMI runs the AVX2 GOST kernels but keeps AVX-512 for the other kernels.
    {"AVX-512 without VBMI", kAvx512, nullptr, nullptr, KernelSet::avx2, kAvx512, nullptr},
    {"processor without AVX2", kOld, nullptr, nullptr, KernelSet::portable, kOld, nullptr},
    {"empty value is no cap", kVbmi, "", nullptr, KernelSet::avx512vbmi, kVbmi, nullptr},
    {"best set named", kVbmi, "avx512vbmi", nullptr, KernelSet::avx512vbmi, kVbmi, nullptr},
    // A cap below the best set clears what lies above it and nothing else.
    {"AVX2 on a VBMI processor", kVbmi, "avx2", nullptr, KernelSet::avx2, kAvx2, nullptr},
    {"portable clears every feature", kVbmi, "portable", nullptr, KernelSet::portable, CpuFeatures{},
     nullptr},
    {"old variable, any value", kVbmi, nullptr, "1", KernelSet::portable, CpuFeatures{}, nullptr},
    {"old variable, empty value", kAvx2, nullptr, "", KernelSet::portable, CpuFeatures{}, nullptr},
    {"old variable wins over a higher cap", kVbmi, "avx2", "1", KernelSet::portable, CpuFeatures{}, nullptr},
    // A set the processor lacks: the best one below it runs, and the user is told.
    {"VBMI on an AVX2 processor", kAvx2, "avx512vbmi", nullptr, KernelSet::avx2, kAvx2,
     "ALGPROV_KERNELS=avx512vbmi: this processor lacks that kernel set; the avx2 kernels run"},
    {"AVX2 on an old processor", kOld, "avx2", nullptr, KernelSet::portable, kOld,
     "lacks that kernel set; the portable kernels run"},
    // A value naming no set caps nothing.
    {"unknown value", kVbmi, "avx3", nullptr, KernelSet::avx512vbmi, kVbmi,
     "ALGPROV_KERNELS=avx3 names no kernel set (portable, avx2, avx512vbmi); the avx512vbmi kernels run"},
    {"names are lower case", kAvx2, "AVX2", nullptr, KernelSet::avx2, kAvx2, "names no kernel set"},
    {"unknown value under the old variable", kAvx2, "fast", "1", KernelSet::portable, CpuFeatures{},
     "the portable kernels run"},
};

TEST(KernelChoice, CapsTheBestSetAndSaysWhatItCannotRun)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const algprov::KernelChoice c = chooseKernels(r.present, r.kernels, r.portable);
        EXPECT_EQ(algprov::kernelSetName(c.set), std::string(algprov::kernelSetName(r.set)));
        EXPECT_EQ(c.features.avx512vbmi, r.features.avx512vbmi);
        EXPECT_EQ(c.features.avx512, r.features.avx512);
        EXPECT_EQ(c.features.avx2, r.features.avx2);
        EXPECT_EQ(c.features.pclmul, r.features.pclmul);
        if (r.note == nullptr) {
            EXPECT_EQ(c.note, "");
        } else {
            EXPECT_NE(c.note.find(r.note), std::string::npos) << c.note;
            // One line, marked as the provider's, for standard error.
            EXPECT_EQ(c.note.rfind("algprov: ", 0), 0u) << c.note;
            EXPECT_EQ(c.note.find('\n'), c.note.size() - 1) << c.note;
        }
    }
}

// The names the environment takes are the names the benchmarks print.
TEST(KernelChoice, EverySetIsChosenByItsOwnName)
{
    for (const KernelSet s : {KernelSet::portable, KernelSet::avx2, KernelSet::avx512vbmi}) {
        SCOPED_TRACE(algprov::kernelSetName(s));
        const algprov::KernelChoice c = chooseKernels(kVbmi, algprov::kernelSetName(s), nullptr);
        EXPECT_EQ(c.set, s);
        EXPECT_EQ(c.note, "");
    }
}

} // namespace
