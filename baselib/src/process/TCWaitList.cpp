// Handles waited on together, over the platform's multi-object wait.
#include "baselib/TCWaitList.h"

#include "baselib/TCHandledObject.h"

#include <platform/kernel_objects.h>

namespace kp = kvo::platform;

// Gathers raw handles and waits until one or all of them are signalled. The collection stores the
// handle values side by side, so its items go to the platform as a plain array. The list does not
// close the handles; their owners must keep them open while it waits.
TCWaitList::TCWaitList() : handles_(sizeof(void*), 8, 8) {}

TCWaitList::TCWaitList(const TCHandledObject* a, const TCHandledObject* b, const TCHandledObject* c,
                       const TCHandledObject* d)
    : TCWaitList()
{
    // Null arguments are skipped without leaving a gap: for (a, null, c) the object c gets index
    // 1.
    for (const TCHandledObject* o : {a, b, c, d}) {
        if (o != nullptr) {
            addObject(o);
        }
    }
}

void TCWaitList::addHandle(void* h)
{
    handles_.insert(&h);
}

void TCWaitList::addObject(const TCHandledObject* object)
{
    if (object != nullptr) {
        // The handle is read now, so an object must be created or opened before it is added.
        addHandle(object->getHandle());
    }
}

void TCWaitList::putHandle(void* h, int index)
{
    handles_.at(index); // range check against the count, not the limit
    handles_.atPut(index, &h);
}

void* TCWaitList::handle(int index) const
{
    return *static_cast<void**>(handles_.at(index));
}

int TCWaitList::waitAny(int timeoutMs)
{
    handles_.at(0); // an empty list is an out-of-range access
    const std::uint32_t r =
        kp::waitForMultiple(static_cast<void* const*>(handles_.getItems()),
                            static_cast<std::size_t>(handles_.getCount()), false, timeoutMs);
    // Time-out and failure both become -1; other results pass through unchanged.
    if (r == kp::kWaitTimeout || r == kp::kWaitFailed) {
        return -1;
    }
    return static_cast<int>(r);
}

bool TCWaitList::waitAll(int timeoutMs)
{
    // With nothing to wait for, all is already done; waitAny instead treats an empty list as a
    // range error.
    if (handles_.getCount() == 0) {
        return true;
    }
    const std::uint32_t r =
        kp::waitForMultiple(static_cast<void* const*>(handles_.getItems()),
                            static_cast<std::size_t>(handles_.getCount()), true, timeoutMs);
    return r != kp::kWaitTimeout && r != kp::kWaitFailed;
}
