// Readers/writer lock over a gate, a reader count and a no-readers event.
#include "baselib/TCMReadeSWriter.h"

#include "baselib/TCHandledObject.h"

// Lets readers overlap while a writer works alone. A reader passes the gate briefly and counts
// itself; the first one in resets the no-readers event and the last one out signals it. A writer
// keeps the gate for its whole work, which holds back new readers, and waits for that event. In
// exclusive mode there is no count or event, and readers hold the gate as writers do.
TCMReadeSWriter::TCMReadeSWriter(bool exclusive)
{
    if (!exclusive) {
        setExclusiveMode(false);
    }
}

TCMReadeSWriter::~TCMReadeSWriter() = default;

void TCMReadeSWriter::enterReader()
{
    gate_.enter();
    if (!exclusiveMode()) {
        countLock_->enter();
        if (readers_++ == 0) {
            noReaders_->reset();
        }
        countLock_->leave();
        gate_.leave();
    }
}

void TCMReadeSWriter::leaveReader()
{
    if (exclusiveMode()) {
        gate_.leave();
        return;
    }
    countLock_->enter();
    if (readers_ > 0 && readers_-- == 1) {
        noReaders_->signal();
    }
    countLock_->leave();
}

void TCMReadeSWriter::enterWriter()
{
    gate_.enter();
    if (!exclusiveMode()) {
        noReaders_->get(-1);
    }
}

void TCMReadeSWriter::leaveWriter()
{
    gate_.leave();
}

void TCMReadeSWriter::free()
{
    readers_ = 0;
    if (!exclusiveMode()) {
        noReaders_.reset();
        countLock_.reset();
    }
}

void TCMReadeSWriter::setExclusiveMode(bool exclusive)
{
    if (noReaders_ != nullptr && !exclusive) {
        return;
    }
    if (noReaders_ == nullptr && exclusive) {
        return;
    }
    free();
    if (!exclusive) {
        countLock_ = std::make_unique<TCCriticalSection>();
        noReaders_ = std::make_unique<TCAEvent>(true);
        // There are no readers yet, so the event must start signalled or the first writer would
        // wait forever.
        noReaders_->signal();
    }
}
