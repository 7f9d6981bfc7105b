// The registry of live contexts. An identifier is a counter XOR a fixed mask, within 32 bits (a
// Java caller keeps 32 bits), never 0 and never handed out twice in a process.
#include "medkit_context_impl.h"

#include <map>
#include <mutex>
#include <utility>

namespace tev::scm {
namespace {

constexpr std::uint64_t kMask = 0x6D4B7C35u;

struct Registry
{
    std::mutex lock;
    std::uint64_t next = 1;
    std::map<std::uint32_t, std::shared_ptr<CTvSCDriver>> live;
};

// Lives until the process ends: contexts may be destroyed from other libraries' destructors.
Registry& registry()
{
    static Registry* const r = new Registry;
    return *r;
}

bool idOf(medkit_ctx ctx, std::uint32_t& id) noexcept
{
    const auto v = reinterpret_cast<std::uintptr_t>(ctx);
    if (v == 0 || v > 0xFFFFFFFFu) {
        return false;
    }
    id = static_cast<std::uint32_t>(v);
    return true;
}

} // namespace

medkit_ctx contextRegister(std::shared_ptr<CTvSCDriver> driver)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    if (r.next == kMask) {
        ++r.next;
    }
    if (r.next > 0xFFFFFFFFu) {
        return nullptr;
    }
    const auto id = static_cast<std::uint32_t>(r.next ^ kMask);
    r.live.emplace(id, std::move(driver));
    ++r.next;
    return reinterpret_cast<medkit_ctx>(static_cast<std::uintptr_t>(id));
}

std::shared_ptr<CTvSCDriver> contextLookup(medkit_ctx ctx) noexcept
{
    std::uint32_t id;
    if (!idOf(ctx, id)) {
        return {};
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.live.find(id);
    return it == r.live.end() ? std::shared_ptr<CTvSCDriver>() : it->second;
}

std::shared_ptr<CTvSCDriver> contextRelease(medkit_ctx ctx) noexcept
{
    std::uint32_t id;
    if (!idOf(ctx, id)) {
        return {};
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.live.find(id);
    if (it == r.live.end()) {
        return {};
    }
    std::shared_ptr<CTvSCDriver> driver = std::move(it->second);
    r.live.erase(it);
    return driver;
}

} // namespace tev::scm
