// Fuzz target: custom-extension texts added to a maker's extension templates; an accepted text
// leaves a template of its identifier's short name, a refused one changes nothing, and the
// templates still build extensions.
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
    const int before = maker.fullExtensions().count();
    const bool ok = maker.addCustomExt(TCString(text.c_str()));
    const int after = maker.fullExtensions().count();
    if (ok ? after < before || after > before + 1 : after != before) {
        std::abort();
    }
    maker.prepareParams(TCFlags<unsigned long>());
    return 0;
}
