// Container-handle objects: the registry of live handles.
#include <pkicore/keys/TCNSBasicCSP.h>

#include <map>
#include <mutex>

namespace {

// Handles are not addresses: a counter combined with a mask, so that a stale or forged handle is
// found missing in the registry instead of being followed.
constexpr std::uint32_t kHandleMask = 0x5A3C0000u;

struct Registry
{
    std::mutex lock;
    std::uint32_t counter = 0;
    std::map<std::uint32_t, TCNSBasicCSP*> live;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives contexts destroyed at process exit
    return *r;
}

} // namespace

TCNSBasicCSP::TCNSBasicCSP() : kindTag_(kKindTag), handle_(0), containerType_(kContainerType), dbSession_(0)
{
}

TCNSBasicCSP::~TCNSBasicCSP()
{
    if (handle_ != 0) {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        r.live.erase(handle_);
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
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    std::uint32_t h = 0;
    do {
        h = ++r.counter ^ kHandleMask;
    } while (h == 0 || r.live.count(h) != 0);
    r.live[h] = this;
    handle_ = h;
    return handle_;
}

KvoStatus TCNSBasicCSP::duplicate(TCNSBasicCSP&)
{
    return KVO_E_NOT_SUPPORTED;
}

TCNSBasicCSP* validateHKvo(std::uint32_t handle)
{
    if (handle == 0) {
        return nullptr;
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.live.find(handle);
    if (it == r.live.end()) {
        return nullptr;
    }
    TCNSBasicCSP* obj = it->second;
    if (obj->kindTag_ != TCNSBasicCSP::kKindTag || obj->handle_ != handle) {
        return nullptr;
    }
    return obj;
}
