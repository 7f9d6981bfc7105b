// Registry of live objects behind the 32-bit handles given to client programs.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

/// Counter width of the client handle kinds (containers, database sessions, parameter checkers):
/// each kind's mask has top four bits of its own, so a number is only ever one kind's handle.
constexpr unsigned kKindHandleCountBits = 28;

/// Live objects of one kind behind 32-bit handles. A handle is not an address: it is a counter
/// combined with the kind's mask, never 0 and never given out twice (once the counter is used up
/// there are no more handles), so a stale or forged handle is found missing instead of being
/// followed. An object is removed before it is destroyed. Every operation locks.
///
/// With countBits below 32 the counter stays below 2^countBits, so the bits above it are those of
/// the mask: kinds whose masks differ there never share a number, and a handle of one kind given to
/// a function of another is refused instead of naming a live object of the wrong kind.
template <typename T> class THandleRegistry
{
public:
    explicit THandleRegistry(std::uint32_t mask, unsigned countBits = 32)
        : lastCount_(countBits >= 32 ? 0xFFFFFFFFull : (std::uint64_t{1} << countBits) - 1), mask_(mask)
    {
    }
    THandleRegistry(const THandleRegistry&) = delete;
    THandleRegistry& operator=(const THandleRegistry&) = delete;

    /// A new handle for object; 0 when every handle has been given out.
    std::uint32_t add(T* object)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        while (counter_ < lastCount_) {
            const auto h = static_cast<std::uint32_t>(++counter_) ^ mask_;
            if (h != 0 && live_.find(h) == live_.end()) {
                live_.emplace(h, object);
                return h;
            }
        }
        return 0;
    }

    /// Forgets the handle; an unknown handle is ignored.
    void remove(std::uint32_t handle)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        live_.erase(handle);
    }

    /// The live object of the handle that accept (called under the lock) takes, else null.
    template <typename Accept> T* find(std::uint32_t handle, Accept accept) const
    {
        if (handle == 0) {
            return nullptr;
        }
        const std::lock_guard<std::mutex> guard(lock_);
        const auto it = live_.find(handle);
        return it != live_.end() && accept(*it->second) ? it->second : nullptr;
    }

    /// The live object of the handle, else null.
    T* find(std::uint32_t handle) const
    {
        return find(handle, [](const T&) { return true; });
    }

private:
    mutable std::mutex lock_;
    std::uint64_t counter_ = 0;
    const std::uint64_t lastCount_;
    const std::uint32_t mask_;
    std::unordered_map<std::uint32_t, T*> live_;
};
