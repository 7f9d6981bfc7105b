// The C interface's container functions: size, read, write and delete of the key container
// object on the token of the open session.
#include <medkit/medkit.h>

#include "medkit_context_impl.h"

#include <cstdint>

using namespace tev::scm;

namespace {

/// Runs a container call on the driver of a live context under the guard: a handle that is not
/// live gives MEDKIT_E_BAD_CONTEXT, then arguments that failed their check MEDKIT_E_BAD_PARAMETER.
template <class F> std::uint32_t withDriver(medkit_ctx ctx, bool argumentsValid, F&& call) noexcept
{
    return medkitGuard([&]() -> std::uint32_t {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        // The wrappers work out this flag from null checks alone, before the handle is looked up.
        // The call that uses the pointers runs only past this point, so the driver may rely on
        // them.
        if (!argumentsValid) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return call(*driver);
    });
}

} // namespace

extern "C" {

MEDKIT_API uint32_t medkit_get_container_size(medkit_ctx ctx, uint32_t* size)
{
    // Kept: a missing output is refused before the handle is looked at.
    if (size == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    // size was checked above, hence the plain true. For a dead handle together with a null size
    // this function answers MEDKIT_E_BAD_PARAMETER, while the _ex form answers
    // MEDKIT_E_BAD_CONTEXT.
    return withDriver(ctx, true, [&](CTvSCDriver& driver) { return driver.getContainerSize(size); });
}

MEDKIT_API uint32_t medkit_get_container_size_ex(medkit_ctx ctx, const char* label, const char* application,
                                                 uint32_t* size)
{
    // A null label or application is refused; it does not stand for the default container.
    return withDriver(
        ctx, label != nullptr && application != nullptr && size != nullptr,
        [&](CTvSCDriver& driver) { return driver.getContainerSizeEx(label, application, size); });
}

MEDKIT_API uint32_t medkit_read_container(medkit_ctx ctx, void* buffer, uint32_t* length)
{
    // Only length is required. A null buffer is let through on purpose, as the driver takes it as
    // a question for the size: call once with null, allocate *length bytes, then call again.
    return withDriver(ctx, length != nullptr,
                      [&](CTvSCDriver& driver) { return driver.readContainer(buffer, length); });
}

MEDKIT_API uint32_t medkit_read_container_ex(medkit_ctx ctx, const char* label, const char* application,
                                             void* buffer, uint32_t* length)
{
    return withDriver(
        ctx, label != nullptr && application != nullptr && length != nullptr,
        [&](CTvSCDriver& driver) { return driver.readContainerEx(label, application, buffer, length); });
}

MEDKIT_API uint32_t medkit_read_container_part(medkit_ctx ctx, void* buffer, uint32_t offset,
                                               uint32_t* length)
{
    // With the PKCS#11 driver a live handle and a non-null length still end in
    // MEDKIT_E_NOT_SUPPORTED.
    return withDriver(ctx, length != nullptr,
                      [&](CTvSCDriver& driver) { return driver.readContainerPart(buffer, offset, length); });
}

MEDKIT_API uint32_t medkit_write_container(medkit_ctx ctx, int isPrivate, const void* data, uint32_t length)
{
    // Null data is refused even when length is 0, so an empty container needs a non-null pointer
    // too.
    return withDriver(ctx, data != nullptr, [&](CTvSCDriver& driver) {
        // Any nonzero isPrivate means private: 2 counts the same as 1.
        return driver.writeContainer(isPrivate != 0, data, length);
    });
}

MEDKIT_API uint32_t medkit_write_container_ex(medkit_ctx ctx, const char* label, const char* application,
                                              int isPrivate, const void* data, uint32_t length)
{
    return withDriver(ctx, label != nullptr && application != nullptr && data != nullptr,
                      [&](CTvSCDriver& driver) {
                          return driver.writeContainerEx(label, application, isPrivate != 0, data, length);
                      });
}

MEDKIT_API uint32_t medkit_write_container_part(medkit_ctx ctx, int isPrivate, const void* data,
                                                uint32_t offset, uint32_t length)
{
    // The handle and data are checked first, so MEDKIT_E_NOT_SUPPORTED from the PKCS#11 driver is
    // seen only when both pass.
    return withDriver(ctx, data != nullptr, [&](CTvSCDriver& driver) {
        return driver.writeContainerPart(isPrivate != 0, data, offset, length);
    });
}

MEDKIT_API uint32_t medkit_delete_container(medkit_ctx ctx)
{
    // There are no pointers to check here, so only the handle can be refused before the driver is
    // called.
    return withDriver(ctx, true, [](CTvSCDriver& driver) { return driver.deleteContainer(); });
}

MEDKIT_API uint32_t medkit_delete_container_ex(medkit_ctx ctx, const char* label, const char* application)
{
    // Both names are needed because the driver matches label and application together; neither one
    // alone selects a container.
    return withDriver(ctx, label != nullptr && application != nullptr,
                      [&](CTvSCDriver& driver) { return driver.deleteContainerEx(label, application); });
}

} // extern "C"
