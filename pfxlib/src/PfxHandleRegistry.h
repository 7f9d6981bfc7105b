// The live handles of the flat interface: each open container under an id that is a counter mixed
// with a fixed mask, never 0 and never given out twice. A handle is valid only while it is
// registered with the library's kind tag, so a closed or made-up handle is refused without reading
// the caller's memory.
#pragma once

#include <pfxlib/export.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tev::pki {
class CPfxContainer;
}

namespace tev {

class PFXLIB_TEST_API PfxHandleRegistry
{
public:
    /// The tag every live handle of the library carries.
    static constexpr std::uint32_t kKindTag = 0x50465831u;
    /// Mixed into every id so that handles do not look like small numbers.
    static constexpr std::uint32_t kMask = 0x6B9E0000u;

    /// The process-wide registry of the flat interface.
    static PfxHandleRegistry& instance();

    /// Registers the container; returns its new id, or 0 when no id is left (nothing registered).
    std::uint32_t add(std::shared_ptr<pki::CPfxContainer> container);
    /// The container under id, or null when id is not a live handle.
    std::shared_ptr<pki::CPfxContainer> find(std::uint32_t id) const;
    /// Unregisters id and gives up the registry's share of its container; false when not live.
    bool remove(std::uint32_t id);
    /// Live handles (for tests).
    std::size_t size() const;

private:
    struct Record
    {
        std::uint32_t kindTag;
        std::shared_ptr<pki::CPfxContainer> container;
    };

    mutable std::mutex lock_;
    std::unordered_map<std::uint32_t, Record> live_;
    std::uint64_t counter_ = 0;
};

} // namespace tev
