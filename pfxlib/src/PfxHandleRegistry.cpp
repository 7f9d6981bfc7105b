// Registry of the flat interface's live container handles.
#include "PfxHandleRegistry.h"

#include <pfxlib/pki/CPfxContainer.h>

namespace tev {

PfxHandleRegistry& PfxHandleRegistry::instance()
{
    static PfxHandleRegistry registry;
    return registry;
}

std::uint32_t PfxHandleRegistry::add(std::shared_ptr<pki::CPfxContainer> container)
{
    const std::lock_guard<std::mutex> guard(lock_);
    // Ids are never reused: once the counter has used up 32 bits no further handle is made.
    while (counter_ < 0xFFFFFFFFu) {
        ++counter_;
        const auto id = static_cast<std::uint32_t>(counter_) ^ kMask;
        if (id != 0 && live_.count(id) == 0) {
            live_.emplace(id, Record{kKindTag, std::move(container)});
            return id;
        }
    }
    return 0;
}

std::shared_ptr<pki::CPfxContainer> PfxHandleRegistry::find(std::uint32_t id) const
{
    const std::lock_guard<std::mutex> guard(lock_);
    const auto it = live_.find(id);
    if (it == live_.end() || it->second.kindTag != kKindTag) {
        return nullptr;
    }
    return it->second.container;
}

bool PfxHandleRegistry::remove(std::uint32_t id)
{
    std::shared_ptr<pki::CPfxContainer> last;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const auto it = live_.find(id);
        if (it == live_.end() || it->second.kindTag != kKindTag) {
            return false;
        }
        last = std::move(it->second.container);
        live_.erase(it);
    }
    // The container goes (when no call holds it any longer) outside the lock.
    return true;
}

std::size_t PfxHandleRegistry::size() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return live_.size();
}

} // namespace tev
