// Container-handle objects: the registry of live handles.
#include <pkicore/keys/TCNSBasicCSP.h>

#include <baselib/handle_registry.h>

namespace {

// Handles are not addresses: a counter combined with this mask (see THandleRegistry). Its top four
// bits are this kind's alone among the client handles.
constexpr std::uint32_t kHandleMask = 0x5A3C0000u;

THandleRegistry<TCNSBasicCSP>& registry()
{
    static auto* r = new THandleRegistry<TCNSBasicCSP>(
        kHandleMask, kKindHandleCountBits); // outlives contexts destroyed at exit
    return *r;
}

} // namespace

TCNSBasicCSP::TCNSBasicCSP() : kindTag_(kKindTag), handle_(0), containerType_(kContainerType), dbSession_(0)
{
}

TCNSBasicCSP::~TCNSBasicCSP()
{
    if (handle_ != 0) {
        registry().remove(handle_);
    }
    kindTag_ = 0;
    handle_ = 0;
    containerType_ = 0;
    dbSession_ = 0;
}

std::uint32_t TCNSBasicCSP::initHandle()
{
    if (handle_ != 0) {
        return handle_;
    }
    handle_ = registry().add(this);
    return handle_;
}

KvoStatus TCNSBasicCSP::duplicate(TCNSBasicCSP&)
{
    return KVO_E_NOT_SUPPORTED;
}

TCNSBasicCSP* validateHKvo(std::uint32_t handle)
{
    return registry().find(handle, [handle](const TCNSBasicCSP& obj) {
        return obj.kindTag() == TCNSBasicCSP::kKindTag && obj.handleWord() == handle;
    });
}
