// Start-up and clean-up of the PKI core in the order the libraries rely on: random bytes from the
// provider before anything of the crypto library runs, the getters once the crypto library knows
// the system's objects; on unload the reverse.
#include "start_impl.h"

#include <cstdlib>

#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

#include "../keys/keys_impl.h"
#include "../objects/items_impl.h"
#include "../ossl/base/random_impl.h"

namespace kvo::ossl {

namespace {

const TCSBaseBuff* defaultItemKey()
{
    return getDefKeyPtr();
}

} // namespace

void pkicoreAttach()
{
    // Key-material items encipher and MAC under the key layer's default key and cipher.
    kvo::objects::setItemCipher({&defaultItemKey, &kvo::keys::gostSimpleReplace});
    randomUnitStart();
    // A failed start leaves the errors queued for the first caller; the library still loads.
    Kvo_OSSLInit();
    initDefXAttrGetters();
    // The profile registries are built now, so that they outlive the unload step (below).
    newKeysItemList();
}

void pkicoreDetach()
{
    releaseProfileRegistries();
    Kvo_OSSLCleanup();
    randomUnitEnd();
}

namespace {

void pkicoreUnload()
{
    try {
        pkicoreDetach();
    } catch (...) {
    }
}

// Nothing may escape into the loader.
__attribute__((constructor)) void pkicoreLoad()
{
    try {
        pkicoreAttach();
    } catch (...) {
    }
    // Exit handlers run last registered first, whether at process exit or when the library is
    // unloaded. Registered after the crypto library's own clean-up handler and after every object
    // the unload step uses was built, the step runs while all of them are still whole (a plain
    // destructor function would run after the crypto library had cleaned itself up at exit).
    std::atexit(pkicoreUnload);
}

} // namespace
} // namespace kvo::ossl
