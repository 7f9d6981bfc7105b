// The C interface's contexts: making one over a token family or a named module, ending it, the
// raw PKCS#11 access it lends, and the list of supported families.
#include <medkit/medkit.h>

#include "CTvSCPKCS11Driver.h"
#include "MedkitMediaTable.h"
#include "medkit_context_impl.h"

#include <cstring>

using namespace tev::scm;

namespace {

// Turns a media type or a named module into a handle for a C caller, and later lends or ends the
// driver behind it. Both create functions clear the caller's handle, build a driver through
// CTvSCPKCS11Driver and pass its status to finishCreate, which initialises the driver, registers
// it and only then writes the handle. A caller with a valid out pointer therefore gets a live
// handle with status 0, or a null handle with a failure status. The destroy and raw access
// functions find the driver again through the registry, while the list of media types reads a
// table and needs no context.
std::uint32_t finishCreate(std::uint32_t st, std::shared_ptr<CTvSCDriver> driver, medkit_ctx* out)
{
    if (st == 0) {
        st = driver->init();
    }
    if (st != 0) {
        return st;
    }
    // The driver is moved, so no reference stays here; if no identifier is left, the reference
    // ends inside contextRegister.
    medkit_ctx ctx = contextRegister(std::move(driver));
    if (ctx == nullptr) {
        return MEDKIT_E_NO_MEMORY;
    }
    *out = ctx;
    return 0;
}

} // namespace

extern "C" {

MEDKIT_API uint32_t medkit_create_ctx(medkit_ctx* out, uint32_t mediaType)
{
    if (out == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    *out = nullptr;
    return medkitGuard([&] {
        std::shared_ptr<CTvSCDriver> driver;
        const std::uint32_t st = CTvSCPKCS11Driver::createByType(mediaType, driver);
        return finishCreate(st, std::move(driver), out);
    });
}

MEDKIT_API uint32_t medkit_create_ctx_pkcs11_generic(medkit_ctx* out, uint32_t mediaType,
                                                     const char* moduleFile)
{
    if (out == nullptr || moduleFile == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    *out = nullptr;
    return medkitGuard([&] {
        std::shared_ptr<CTvSCDriver> driver;
        const std::uint32_t st = CTvSCPKCS11Driver::createByModule(mediaType, moduleFile, driver);
        return finishCreate(st, std::move(driver), out);
    });
}

MEDKIT_API uint32_t medkit_destroy_ctx(medkit_ctx ctx)
{
    return medkitGuard([&] {
        // The registry lock is already free when this last local reference ends, and the driver's
        // destructor still runs inside the guard. A second destroy of the same handle finds
        // nothing and returns MEDKIT_E_BAD_CONTEXT.
        std::shared_ptr<CTvSCDriver> driver = contextRelease(ctx);
        return driver ? 0u : MEDKIT_E_BAD_CONTEXT;
    });
}

MEDKIT_API uint32_t medkit_get_p11(medkit_ctx ctx, void** functionList, unsigned long* session)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (functionList == nullptr || session == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        // The registry stores the base class, and the raw function list exists only in the PKCS#11
        // driver.
        const auto* p11 = dynamic_cast<const CTvSCPKCS11Driver*>(driver.get());
        if (p11 == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        // Tested before either output is written, so these failure returns leave the caller's
        // variables as they were.
        if (p11->session() == nullptr) {
            return MEDKIT_E_P11_NO_SESSION;
        }
        *functionList = p11->functionList();
        *session = p11->session()->handle();
        return 0u;
    });
}

MEDKIT_API uint32_t medkit_get_supported_media_types(ScmMediaType* entries, uint32_t* count)
{
    if (count == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    const std::uint32_t capacity = *count;
    std::uint32_t taken = 0;
    // A row with type 0 ends the table, so 0 cannot be a listed media type.
    for (const MedkitMediaRow* r = MedkitMediaTable; r->type != 0; ++r) {
        if (taken >= capacity) {
            return MEDKIT_E_BUFFER_TOO_SMALL;
        }
        if (entries != nullptr) {
            ScmMediaType& e = entries[taken];
            // Clearing the record first supplies the final NUL that strncpy omits for a name
            // filling the room.
            std::memset(&e, 0, sizeof e);
            e.mediaType = r->type;
            std::strncpy(e.name, r->name, sizeof e.name - 1);
        }
        ++taken;
    }
    *count = taken;
    return 0;
}

} // extern "C"
