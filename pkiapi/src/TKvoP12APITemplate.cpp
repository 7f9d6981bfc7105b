// Checker objects of the client API: a template with its checker, and the registry of their live
// handles.
#include <pkiapi/TKvoP12APITemplate.h>

#include <map>
#include <mutex>

namespace {

// The container contexts' registry holds its own kind only, so checkers keep one beside it, made
// the same way: a handle is a counter combined with the kind's mask, so a stale or forged handle
// is found missing instead of being followed.
struct Registry
{
    std::mutex lock;
    std::uint32_t counter = 0;
    std::map<std::uint32_t, TKvoP12APITemplate*> live;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives checkers destroyed at process exit
    return *r;
}

std::uint32_t registerChecker(TKvoP12APITemplate* object)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    std::uint32_t h = 0;
    do {
        h = ++r.counter ^ TKvoP12APITemplate::kKindTag;
    } while (h == 0 || r.live.count(h) != 0);
    r.live[h] = object;
    return h;
}

} // namespace

TKvoP12APITemplate::TKvoP12APITemplate() : kindTag_(kKindTag), handle_(registerChecker(this)) {}

TKvoP12APITemplate::~TKvoP12APITemplate()
{
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        r.live.erase(handle_);
    }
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
    if (handle == 0) {
        return nullptr;
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.live.find(handle);
    if (it == r.live.end() || it->second->kindTag_ != kKindTag || it->second->handle_ != handle) {
        return nullptr;
    }
    return it->second;
}
