// Checker objects of the client API: a template with its checker, and the registry of their live
// handles.
#include <pkiapi/TKvoP12APITemplate.h>

#include <baselib/handle_registry.h>

namespace {

// The container contexts' registry holds its own kind only, so checkers keep one beside it, with
// the kind's tag as the mask.
THandleRegistry<TKvoP12APITemplate>& registry()
{
    // Outlives checkers destroyed at process exit.
    static auto* r =
        new THandleRegistry<TKvoP12APITemplate>(TKvoP12APITemplate::kKindTag, kKindHandleCountBits);
    return *r;
}

} // namespace

TKvoP12APITemplate::TKvoP12APITemplate() : kindTag_(kKindTag), handle_(registry().add(this)) {}

TKvoP12APITemplate::~TKvoP12APITemplate()
{
    registry().remove(handle_);
    kindTag_ = 0;
    handle_ = 0;
}

bool TKvoP12APITemplate::d2i(const unsigned char* data, unsigned int length)
{
    checker_.clear();
    return TKvoP12Template::d2i(data, length);
}

TKvoP12APITemplate* TKvoP12APITemplate::fromHandle(std::uint32_t handle)
{
    return registry().find(handle, [handle](const TKvoP12APITemplate& obj) {
        return obj.kindTag() == kKindTag && obj.handle() == handle;
    });
}
