// A set of kernel-object handles waited on together: for any one of them or for all.
#pragma once

#include <baselib/TCVector.h>
#include <baselib/export.h>

class TCHandledObject;

class BASELIB_API TCWaitList
{
public:
    TCWaitList();
    /// The handles of two to four objects (null ones are skipped).
    TCWaitList(const TCHandledObject* a, const TCHandledObject* b, const TCHandledObject* c = nullptr,
               const TCHandledObject* d = nullptr);

    void addHandle(void* h);
    void addObject(const TCHandledObject* object);
    /// Replaces the handle at index (TCArraysLimitException outside the list).
    void putHandle(void* h, int index);
    /// The handle at index (TCArraysLimitException outside the list).
    void* handle(int index) const;
    int getCount() const { return handles_.getCount(); }

    /// Waits until one handle is signalled: its index (0x80 plus the index for an abandoned
    /// mutex), or -1 on failure or time-out. An empty list throws TCArraysLimitException.
    int waitAny(int timeoutMs);
    /// Waits for all handles: true at once for an empty list; false on failure or time-out.
    bool waitAll(int timeoutMs);

private:
    TCVector handles_;
};
