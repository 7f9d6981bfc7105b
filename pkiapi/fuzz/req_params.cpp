// Fuzz target: a request-parameter text applied to a maker holding the default profile; the
// status is one of the three a text gives, and the filled templates still build extensions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "maker_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    makerfuzz::setUpOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TCBaseRequestParamMaker maker;
    makerfuzz::useDefaultProfile(maker);
    const KvoStatus st = maker.setReqParams(text.c_str());
    if (st != 0 && st != KVO_E_BAD_STRUCTURE && st != KVO_E_PARSE) {
        std::abort();
    }
    maker.prepareParams(TCFlags<unsigned long>());
    if (maker.editExtensions().count() != 0) {
        std::abort();
    }
    return 0;
}
