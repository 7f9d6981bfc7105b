// Fuzz target: a request-parameter text applied to a maker holding the default profile; the
// status is one of the three a text gives, and the filled templates still build extensions.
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
