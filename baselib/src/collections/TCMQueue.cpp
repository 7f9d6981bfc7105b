// The locked message queue over TCQueue.
#include "baselib/TCMQueue.h"

#include "baselib/journal.h"

namespace {

// A copy handed out by getAndKeep, remembering the queued node it came from.
class KeptNode : public TCListNode
{
public:
    // The base part is copied from the queued node, while source_ is just its address. The copy
    // does not own that node, which may be gone later, so check the ticket before using the
    // address.
    KeptNode(const TCListNode* source, std::uint64_t ticket)
        : TCListNode(source), source_(source), ticket_(ticket)
    {
    }
    const TCListNode* source() const { return source_; }
    std::uint64_t ticket() const { return ticket_; }

private:
    const TCListNode* source_;
    std::uint64_t ticket_;
};

} // namespace

TCMQueue::TCMQueue(int depth) : TCQueue(depth) {}

TCMQueue::~TCMQueue()
{
    TCMQueue::freeAll();
}

void TCMQueue::freeAll()
{
    TCCSLocker lock(lock_);
    kept_.clear();
    TCQueue::freeAll();
}

int TCMQueue::getCount() const
{
    TCCSLocker lock(lock_);
    return TCQueue::getCount();
}

int TCMQueue::post(TCListNode* node, int atHead)
{
    TCCSLocker lock(lock_);
    if (!lock.held()) {
        return kQueueLockFailed;
    }
    return TCQueue::post(node, atHead);
}

TCListNode* TCMQueue::peek(int& status)
{
    TCCSLocker lock(lock_);
    if (!lock.held()) {
        status = kQueueLockFailed;
        return nullptr;
    }
    TCListNode* node = TCQueue::peek(status);
    // A taken node belongs to the caller, so its entry goes too. Otherwise a later node at the
    // same address could be mistaken for this one when an earlier copy is handed to deleteKeeped.
    kept_.erase(node);
    return node;
}

int TCMQueue::postAlertMessage(TCListNode& message)
{
    TCCSLocker lock(lock_);
    if (!lock.held()) {
        return kQueueLockFailed;
    }
    if (getDepth() <= 0 || TCQueue::getCount() >= getDepth()) {
        return kQueueFull;
    }
    // The queue gets its own copy, placed at the head so that it is taken before the messages
    // already waiting; the caller keeps the original.
    TCListNode* copy = message.duplicate(&message);
    const int r = TCQueue::post(copy, 1);
    if (r != 0) {
        delete copy;
    }
    return r;
}

TCListNode* TCMQueue::getAndKeep(int& status)
{
    TCCSLocker lock(lock_);
    if (!lock.held()) {
        status = kQueueLockFailed;
        return nullptr;
    }
    TCListNode* first = getFirst();
    if (first == nullptr) {
        status = kQueueEmpty;
        return nullptr;
    }
    // A node kept twice retains its first ticket: if it got 5, a second call raises the counter to
    // 6 but still hands out 5.
    const auto ticket = kept_.try_emplace(first, ++keepCount_).first->second;
    auto* copy = new KeptNode(first, ticket);
    status = 0;
    csDisplayFmtDebugText(1, "ID очереди = %d. Достали с сохранением сообщение, размер = %d, счетчик = %d",
                          number_, copy->getSize(), TCQueue::getCount());
    return copy;
}

void TCMQueue::deleteKeeped(TCListNode* copy)
{
    if (copy == nullptr) {
        return;
    }
    {
        TCCSLocker lock(lock_);
        if (auto* kept = dynamic_cast<KeptNode*>(copy)) {
            auto* source = const_cast<TCListNode*>(kept->source());
            const auto it = kept_.find(source);
            // A matching ticket proves that the node is the one copied. Erasing the entry makes
            // the first of several copies remove the node; the others then free just themselves.
            if (it != kept_.end() && it->second == kept->ticket()) {
                kept_.erase(it);
                if (findElement(source) != nullptr) {
                    deleteElement(source);
                }
            }
        }
    }
    delete copy;
}
