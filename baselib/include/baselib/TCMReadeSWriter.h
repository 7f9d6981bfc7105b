// A readers/writer lock: readers share it, a writer first closes the gate to new readers and
// then waits for the readers inside to leave. In exclusive mode everyone holds the gate alone.
#pragma once

#include <baselib/TCCriticalSection.h>
#include <baselib/export.h>

#include <cstdint>
#include <memory>

class TCAEvent;

class BASELIB_API TCMReadeSWriter
{
public:
    explicit TCMReadeSWriter(bool exclusive = false);
    ~TCMReadeSWriter();
    TCMReadeSWriter(const TCMReadeSWriter&) = delete;
    TCMReadeSWriter& operator=(const TCMReadeSWriter&) = delete;

    void enterReader();
    void leaveReader();
    void enterWriter();
    void leaveWriter();
    void lock(bool reader) { reader ? enterReader() : enterWriter(); }
    void unlock(bool reader) { reader ? leaveReader() : leaveWriter(); }

    /// Changes the mode (free first); setting the mode it has changes nothing.
    void setExclusiveMode(bool exclusive);
    bool exclusiveMode() const { return noReaders_ == nullptr; }
    /// Reader count to 0 and, outside exclusive mode, the event and the count lock released.
    void free();

private:
    TCCriticalSection gate_;
    std::unique_ptr<TCCriticalSection> countLock_;
    std::int32_t readers_ = 0;
    std::unique_ptr<TCAEvent> noReaders_;
};
