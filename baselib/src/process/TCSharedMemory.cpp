// A shared block of memory over the platform's mappings.
#include "baselib/TCSharedMemory.h"

#include <platform/kernel_objects.h>
#include <platform/shared_memory.h>

#include <cstring>

namespace kp = kvo::platform;

// Maps a named or unnamed block of memory and copies data in and out of it while holding busy_.
// Both create and open obtain a mapping handle and then share mapView, which drops the handle
// again if no view can be made. Callers that need several steps under one lock use lock and
// release themselves.
TCSharedMemory::TCSharedMemory(const char* name, int size, bool create)
    : TCHandledObject(name), size_(size > 0 ? size : 0), busy_(false)
{
    if (create) {
        this->create();
    }
}

TCSharedMemory::~TCSharedMemory()
{
    const bool held = busy_.get(static_cast<int>(lockTimeout_));
    kp::unmapView(view_, static_cast<std::size_t>(size_));
    view_ = nullptr;
    // The wait above may have timed out; only a lock really obtained may be given back.
    if (held) {
        busy_.release();
    }
    kp::closeMapping(handle_);
    // The base must not close the mapping again as a kernel object.
    handle_ = nullptr;
}

bool TCSharedMemory::mapView()
{
    view_ = kp::mapView(handle_, static_cast<std::size_t>(size_));
    if (view_ == nullptr) {
        showLastError();
        // Clearing the handle lets a later create or open try again; otherwise their early check
        // would take the block as already set up.
        kp::closeMapping(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

bool TCSharedMemory::create()
{
    if (handle_ != nullptr) {
        return view_ != nullptr;
    }
    handle_ = kp::createMapping(name_.empty() ? nullptr : name_.c_str(), static_cast<std::size_t>(size_));
    if (handle_ == nullptr) {
        showLastError();
        return false;
    }
    return mapView();
}

bool TCSharedMemory::open()
{
    if (handle_ != nullptr) {
        return view_ != nullptr;
    }
    handle_ = kp::openMapping(name_.c_str());
    if (handle_ == nullptr) {
        showLastError();
        return false;
    }
    return mapView();
}

bool TCSharedMemory::lock(int timeoutMs)
{
    // A time-out of 0 selects the default wait, not an immediate try.
    return busy_.get(timeoutMs == 0 ? static_cast<int>(lockTimeout_) : timeoutMs);
}

bool TCSharedMemory::release()
{
    return busy_.release();
}

bool TCSharedMemory::setData(const void* p, unsigned n)
{
    if (view_ == nullptr || (p == nullptr && n != 0) || !lock(0)) {
        return false;
    }
    // Longer requests are cut to the block and still succeed: 5000 bytes into a block of 4096 copy
    // 4096 and return true. The constructor turns a negative size into 0, so the cast cannot make
    // it huge.
    std::memcpy(view_, p, n < static_cast<unsigned>(size_) ? n : static_cast<unsigned>(size_));
    release();
    return true;
}

bool TCSharedMemory::getData(void* p, unsigned n)
{
    if (view_ == nullptr || (p == nullptr && n != 0) || !lock(0)) {
        return false;
    }
    std::memcpy(p, view_, n < static_cast<unsigned>(size_) ? n : static_cast<unsigned>(size_));
    release();
    return true;
}
