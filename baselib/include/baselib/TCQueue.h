// Bounded queue of list nodes.
#pragma once

#include <baselib/TCList.h>
#include <baselib/export.h>

/// Results of the queue operations.
inline constexpr int kQueueFull = -1;       // the queue holds its depth, or the depth is 0
inline constexpr int kQueueLockFailed = -2; // the locked queue could not take its lock
inline constexpr int kQueueEmpty = -3;      // nothing to take

/// A queue of at most `depth` nodes over TCList. Not locked (the locked queue derives from it).
class BASELIB_API TCQueue : public TCList
{
public:
    explicit TCQueue(int depth) : depth_(depth) {}

    /// Links node at the head (atHead non-zero) or the tail: 0, or kQueueFull (the node stays
    /// the caller's).
    virtual int post(TCListNode* node, int atHead);
    /// Unlinks and returns the first node (the caller owns it), status 0; null and kQueueEmpty
    /// when the queue is empty.
    virtual TCListNode* peek(int& status);
    /// Posts a copy of message at the tail; post's result.
    virtual int postMessage(const TCListNode& message);
    /// Takes the first node; on status 0 copies its data into out and frees it. Returns the status.
    virtual int peekMessage(TCListNode& out);

    int getDepth() const { return depth_; }

private:
    int32_t depth_;
};
