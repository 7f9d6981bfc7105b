// The system's in-process lock over a recursive mutex.
#include "baselib/TCCriticalSection.h"

#include <system_error>

// Serialises threads through one recursive mutex, so the owning thread may enter again; every
// successful enter needs its own leave on that same thread.
TCCriticalSection::TCCriticalSection()
    : section_(std::make_unique<std::recursive_mutex>()), lock_(section_.get())
{
}

TCCriticalSection::~TCCriticalSection() = default;

bool TCCriticalSection::enter()
{
    try {
        lock_->lock();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool TCCriticalSection::leave()
{
    lock_->unlock();
    return true;
}
