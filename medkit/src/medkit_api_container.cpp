// The C interface's container functions: size, read, write and delete of the key container
// object on the token of the open session.
#include <medkit/medkit.h>

#include "medkit_context_impl.h"

using namespace tev::scm;

extern "C" {

MEDKIT_API uint32_t medkit_get_container_size(medkit_ctx ctx, uint32_t* size)
{
    if (size == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        return driver ? driver->getContainerSize(size) : MEDKIT_E_BAD_CONTEXT;
    });
}

MEDKIT_API uint32_t medkit_get_container_size_ex(medkit_ctx ctx, const char* label, const char* application,
                                                 uint32_t* size)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (label == nullptr || application == nullptr || size == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->getContainerSizeEx(label, application, size);
    });
}

MEDKIT_API uint32_t medkit_read_container(medkit_ctx ctx, void* buffer, uint32_t* length)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (length == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->readContainer(buffer, length);
    });
}

MEDKIT_API uint32_t medkit_read_container_ex(medkit_ctx ctx, const char* label, const char* application,
                                             void* buffer, uint32_t* length)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (label == nullptr || application == nullptr || length == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->readContainerEx(label, application, buffer, length);
    });
}

MEDKIT_API uint32_t medkit_read_container_part(medkit_ctx ctx, void* buffer, uint32_t offset,
                                               uint32_t* length)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (length == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->readContainerPart(buffer, offset, length);
    });
}

MEDKIT_API uint32_t medkit_write_container(medkit_ctx ctx, int isPrivate, const void* data, uint32_t length)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (data == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->writeContainer(isPrivate != 0, data, length);
    });
}

MEDKIT_API uint32_t medkit_write_container_ex(medkit_ctx ctx, const char* label, const char* application,
                                              int isPrivate, const void* data, uint32_t length)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (label == nullptr || application == nullptr || data == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->writeContainerEx(label, application, isPrivate != 0, data, length);
    });
}

MEDKIT_API uint32_t medkit_write_container_part(medkit_ctx ctx, int isPrivate, const void* data,
                                                uint32_t offset, uint32_t length)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (data == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->writeContainerPart(isPrivate != 0, data, offset, length);
    });
}

MEDKIT_API uint32_t medkit_delete_container(medkit_ctx ctx)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        return driver ? driver->deleteContainer() : MEDKIT_E_BAD_CONTEXT;
    });
}

MEDKIT_API uint32_t medkit_delete_container_ex(medkit_ctx ctx, const char* label, const char* application)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (label == nullptr || application == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->deleteContainerEx(label, application);
    });
}

} // extern "C"
