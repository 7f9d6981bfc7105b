// Bounded queue of list nodes.
#include <baselib/TCQueue.h>

// Holds list nodes up to a fixed depth, added at either end and taken from the head. The node
// calls hand over the pointers themselves, while the message calls work on copies. A refused post
// leaves the node with its caller, which is why postMessage deletes its copy.
int TCQueue::post(TCListNode* node, int atHead)
{
    if (depth_ <= 0 || getCount() >= depth_) {
        return kQueueFull;
    }
    if (atHead != 0) {
        insertAtHead(node);
    } else {
        insertAtTail(node);
    }
    return 0;
}

TCListNode* TCQueue::peek(int& status)
{
    TCListNode* node = getFirst();
    if (node == nullptr) {
        status = kQueueEmpty;
        return nullptr;
    }
    removeElement(node);
    status = 0;
    return node;
}

int TCQueue::postMessage(const TCListNode& message)
{
    TCListNode* copy = message.duplicate(&message);
    const int rc = post(copy, 0);
    if (rc != 0) {
        delete copy;
    }
    return rc;
}

int TCQueue::peekMessage(TCListNode& out)
{
    int status = 0;
    TCListNode* node = peek(status);
    if (status == 0 && node != nullptr) {
        // The data is copied out before the node, which peek has already unlinked, is deleted.
        out.setData(node->getData(), node->getSize());
        delete node;
    }
    return status;
}
