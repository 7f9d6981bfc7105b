// Locks held across a fork of the process, so that a forked child never finds one taken by a
// thread it does not have.
#pragma once

#include <platform/entropy_sources.h>

#include <new>
#include <type_traits>

namespace algprov {

/// Registers the fork functions for the lock lockOf() returns (a std::mutex or std::recursive_mutex
/// living until the process ends; called once for each lock): a fork waits for the lock and takes
/// it, so the child gets what the lock guards whole, never half-way through a change; the parent
/// then releases it, and the child makes it anew, since the child cannot release a lock its
/// parent's thread took (a re-entrant lock knows its holder). Returns false when the functions
/// could not be registered.
template <auto lockOf> bool holdAcrossForks() noexcept
{
    using Lock = std::remove_reference_t<decltype(lockOf())>;
    return kvo::platform::registerForkHandlers([] { lockOf().lock(); }, [] { lockOf().unlock(); },
                                               [] { new (&lockOf()) Lock; });
}

} // namespace algprov
