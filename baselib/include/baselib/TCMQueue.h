// A message queue shared by producer and consumer threads: every operation runs under the
// queue's own critical section.
#pragma once

#include <baselib/TCCriticalSection.h>
#include <baselib/TCQueue.h>
#include <baselib/export.h>

#include <cstdint>
#include <map>

class BASELIB_API TCMQueue : public TCQueue
{
public:
    explicit TCMQueue(int depth);
    ~TCMQueue() override;

    void freeAll() override;
    int getCount() const override;
    /// TCQueue::post under the lock; kQueueLockFailed when the lock cannot be had.
    int post(TCListNode* node, int atHead) override;
    /// TCQueue::peek under the lock; status kQueueLockFailed when the lock cannot be had.
    TCListNode* peek(int& status) override;

    /// A copy of the message at the head: 0, kQueueFull when full or the depth is 0,
    /// kQueueLockFailed when the lock fails.
    int postAlertMessage(TCListNode& message);
    /// A new copy (the caller's) of the first node, which stays queued; status 0, or
    /// kQueueEmpty with null for an empty queue. Hand the copy to deleteKeeped once handled.
    TCListNode* getAndKeep(int& status);
    /// Removes the node the copy was taken from when it is still queued, then frees the copy.
    void deleteKeeped(TCListNode* copy);

    TCCriticalSection* getMutex() { return &lock_; }
    int getNumber() const { return number_; }
    void setNumber(int n) { number_ = n; }

private:
    mutable TCCriticalSection lock_;
    std::int32_t number_ = 0;
    // Nodes handed out by getAndKeep and still queued: a copy names its source only while the
    // source is here, so a freed node whose address was reused is never taken for it.
    std::map<const TCListNode*, std::uint64_t> kept_;
    std::uint64_t keepCount_ = 0;
};
