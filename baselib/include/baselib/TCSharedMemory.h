// A named block of memory shared between processes, with a lock that orders the threads of
// this process around copies into and out of it.
#pragma once

#include <baselib/TCHandledObject.h>
#include <baselib/export.h>

class BASELIB_API TCSharedMemory : public TCHandledObject
{
public:
    /// The lock time-out starts at 10000 ms; with create the block is created at once.
    TCSharedMemory(const char* name, int size, bool create);
    ~TCSharedMemory() override;

    /// Creates (or opens an existing block of that name) and maps a writable view of size bytes;
    /// false with the error shown.
    bool create();
    /// Opens the named block and maps size bytes of it; false with the error shown.
    bool open();
    /// Takes the busy lock; 0 means the lock time-out.
    bool lock(int timeoutMs);
    bool release();
    /// Copies n bytes (cut to the size) in or out under the busy lock; false when the lock is not
    /// had in time or there is no view.
    bool setData(const void* p, unsigned n);
    bool getData(void* p, unsigned n);

    void* memPtr() const { return view_; }
    int getSize() const { return size_; }
    bool isCreated() const { return handle_ != nullptr; }
    TCAMutex* getBusy() { return &busy_; }
    void setLockTimeout(unsigned ms) { lockTimeout_ = ms; }

private:
    bool mapView();

    int size_;
    void* view_ = nullptr;
    unsigned lockTimeout_ = 10000;
    TCAMutex busy_;
};
