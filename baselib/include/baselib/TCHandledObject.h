// Named or unnamed kernel objects: mutexes, events and semaphores over a common handle base,
// the variants created at construction, and the scope guard that releases a mutex.
#pragma once

#include <baselib/export.h>

#include <string>

class BASELIB_API TCHandledObject
{
public:
    TCHandledObject();
    /// Named; a null or empty name leaves the object unnamed.
    explicit TCHandledObject(const char* name);
    virtual ~TCHandledObject();
    TCHandledObject(const TCHandledObject&) = delete;
    TCHandledObject& operator=(const TCHandledObject&) = delete;

    /// True when the handle exists and a wait on it succeeds within the time (-1: no limit).
    virtual bool get(int timeoutMs);

    /// Names the object; only while it has neither a name nor a handle.
    bool setName(const char* name);
    void* getHandle() const { return handle_; }
    /// The name; the empty text for an unnamed object.
    const char* getName() const { return name_.c_str(); }
    /// True when the wait succeeds or finds an abandoned mutex; false without a handle.
    bool waitFor(int timeoutMs);
    /// Shows the text through the debug display at the level.
    void displayError(const char* text, int level);
    /// Shows the system's text of errorCode (the thread's last error when 0), " Объект-" and the
    /// object name when given, at level 3.
    void displayObjectError(const char* objectName, int errorCode);

protected:
    /// Shows the last error with this object's name (creation and opening failures).
    void showLastError();

    void* handle_ = nullptr;
    std::string name_;
    int display_ = 1;
};

class BASELIB_API TCMutex : public TCHandledObject
{
public:
    TCMutex() = default;
    explicit TCMutex(const char* name) : TCHandledObject(name) {}
    /// Creates the mutex, owned by the caller when asked; 0, or -1 with the error shown. A named
    /// mutex that exists already is opened.
    int create(bool owned);
    /// 0 when a handle exists; -1 for an unnamed object or when no such mutex exists.
    int open();
    bool capture(int timeoutMs) { return get(timeoutMs); }
    /// False without a handle or when this thread does not own it (shown at level 1).
    bool release();
};

class BASELIB_API TCAMutex : public TCMutex
{
public:
    explicit TCAMutex(bool owned = false);
    TCAMutex(const char* name, bool owned);
};

class BASELIB_API TCEvent : public TCHandledObject
{
public:
    TCEvent() = default;
    explicit TCEvent(const char* name) : TCHandledObject(name) {}
    /// Creates the event, not signalled; 0, or -1 with the error shown.
    int create(bool manualReset);
    /// As TCMutex::open, with the error shown.
    int open();
    bool signal();
    bool reset();
    /// Releases the threads waiting now (one for an auto-reset event); the event stays reset.
    bool pulse();
    /// A wait of 2 ms succeeded (for an auto-reset event this consumes the signal).
    bool checkState();
};

class BASELIB_API TCAEvent : public TCEvent
{
public:
    explicit TCAEvent(bool manualReset = false);
    TCAEvent(const char* name, bool manualReset);
};

class BASELIB_API TCSemaphore : public TCHandledObject
{
public:
    /// Unnamed, not yet created.
    explicit TCSemaphore(int maxCount);
    /// Named, created at once with count 0.
    TCSemaphore(const char* name, int maxCount);
    /// Creates the semaphore with the maximum count; 0, or -1 with the error shown.
    int create(int initialCount);
    int open();
    /// One acquisition within the time.
    bool get(int timeoutMs) override;
    /// Releases n counts; false past the maximum.
    bool release(int n);
    int maxCount() const { return max_; }

private:
    int max_;
};

/// Releases a mutex when the scope ends (nothing for a null mutex).
class BASELIB_API TCMReleaser
{
public:
    explicit TCMReleaser(TCMutex* m) : mutex_(m) {}
    ~TCMReleaser();
    TCMReleaser(const TCMReleaser&) = delete;
    TCMReleaser& operator=(const TCMReleaser&) = delete;

private:
    TCMutex* mutex_;
};
