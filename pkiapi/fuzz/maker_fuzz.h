// What the request-maker fuzz targets share: the client set-up made once with a silent journal,
// and a maker on the default profile.
#pragma once

#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/kvo_init.h>

#include <baselib/journal.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

#include <cstdint>
#include <cstdlib>

namespace makerfuzz {

inline int32_t quiet(int32_t, const char*)
{
    return 0;
}

/// Once per process: the journal silenced, the crypto objects and the client set-up registered.
/// Aborts when the set-up fails.
inline void setUpOnce()
{
    static const bool ready = [] {
        csSetHLogOutFunc(quiet);
        Kvo_OSSLInit();
        return Kvo_Initalize() == 0;
    }();
    if (!ready) {
        std::abort();
    }
}

/// Puts maker on the default profile; aborts when there is none.
inline void useDefaultProfile(TCBaseRequestParamMaker& maker)
{
    if (maker.setProfileID(0) != 0) {
        std::abort();
    }
}

} // namespace makerfuzz
