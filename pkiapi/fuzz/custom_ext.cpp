// Fuzz target: custom-extension texts added to a maker's extension templates; an accepted text
// leaves a template of its identifier's short name, a refused one changes nothing, and the
// templates still build extensions.
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/kvo_init.h>

#include <baselib/journal.h>
#include <pkicore/ossl/dstu_engine.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int32_t quiet(int32_t, const char*)
{
    return 0;
}

bool setUp()
{
    csSetHLogOutFunc(quiet);
    Kvo_OSSLInit();
    return Kvo_Initalize() == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    if (!ready) {
        std::abort();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    TCBaseRequestParamMaker maker;
    if (maker.setProfileID(0) != 0) {
        std::abort();
    }
    const int before = maker.fullExtensions().count();
    const bool ok = maker.addCustomExt(TCString(text.c_str()));
    const int after = maker.fullExtensions().count();
    if (ok ? after < before || after > before + 1 : after != before) {
        std::abort();
    }
    maker.prepareParams(TCFlags<unsigned long>());
    return 0;
}
