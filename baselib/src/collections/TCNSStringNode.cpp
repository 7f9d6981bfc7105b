// String trees whose nodes keep their children in insertion order.
#include <baselib/TCNSStringNode.h>

#include <baselib/TCSortedStringList.h>
#include <baselib/TCStringList.h>

#include "text_trim_impl.h"

#include <string>
#include <string_view>

namespace {

std::string trimmed(const TCString& s)
{
    return std::string(kvo::text::trimmedView(std::string_view(s.c_str(), s.length()), " \t"));
}

} // namespace

TCString makeNodePathName(const TCString& folder, const TCString& name)
{
    std::string f = trimmed(folder);
    const std::string n = trimmed(name);
    bool quoted = false;
    if (!f.empty() && f.back() == '"') {
        f.pop_back();
        quoted = true;
    } else if (!f.empty() && f.back() == '\\') {
        f.pop_back();
    }
    std::string out = f;
    if (n.empty() || n.front() != '\\') {
        out += '\\';
    }
    out += n;
    if (quoted) {
        out += '"';
    }
    return TCString(out.c_str());
}

TCNSStringNode::TCNSStringNode(const char* name) : TCNSStringNode(name, nullptr) {}

TCNSStringNode::TCNSStringNode(const char* name, TCNSStringNode* owner)
    : TCNSStringNode(name, owner, new TCStringList(0, 8))
{
}

// Takes over the list, which the destructor deletes. The owner is recorded here, but the node is
// not put into the owner's list; insert does that.
TCNSStringNode::TCNSStringNode(const char* name, TCNSStringNode* owner, TCStringList* list)
    : TCString(name), owner_(owner), nodes_(list)
{
}

TCNSStringNode::~TCNSStringNode()
{
    if (owner_ != nullptr) {
        owner_->remove(this);
    }
    // Deleting the list destroys the children, and each destructor would call remove on this
    // half-destroyed node if its owner link were still set.
    detachChildren();
    delete nodes_;
}

// Children destroyed with their owner need not leave it one by one.
void TCNSStringNode::detachChildren()
{
    for (int i = 0; i < nodes_->count(); ++i) {
        static_cast<TCNSStringNode*>(nodes_->at(i))->owner_ = nullptr;
    }
}

void TCNSStringNode::clear()
{
    TCString::clear();
    detachChildren();
    nodes_->freeAll();
}

int TCNSStringNode::childIndex(const TCNSStringNode* node) const
{
    for (int i = 0; i < nodes_->count(); ++i) {
        if (nodes_->at(i) == node) {
            return i;
        }
    }
    return -1;
}

TCNSStringNode* TCNSStringNode::addChild(TCNSStringNode* owner, const TCString& name)
{
    TCNSStringNode* node = newObject(name.c_str());
    (owner != nullptr ? owner : this)->insert(node);
    return node;
}

void TCNSStringNode::insert(TCNSStringNode* node)
{
    if (node == nullptr) {
        return;
    }
    // A node may not go below itself or one of its own descendants: the owner chain would become a
    // ring, and the loops that climb it would not end.
    for (const TCNSStringNode* up = this; up != nullptr; up = up->owner_) {
        if (up == node) {
            return;
        }
    }
    // The owner link alone does not prove membership, because a constructor can set it without
    // listing the node. Such a node still has to be inserted.
    if (node->owner_ == this && childIndex(node) >= 0) {
        return;
    }
    // Takes the node out of its former parent's list first, so that two lists never own it at
    // once.
    node->setOwner(this);
    nodes_->insert(node);
}

// Unlinks the node without destroying it; from then on the caller is responsible for it.
void TCNSStringNode::remove(TCNSStringNode* node)
{
    if (node == nullptr || node->owner_ != this) {
        return;
    }
    const int i = childIndex(node);
    if (i >= 0) {
        nodes_->atRemove(i);
    }
    node->owner_ = nullptr;
}

void TCNSStringNode::setOwner(TCNSStringNode* owner)
{
    if (owner_ != nullptr) {
        owner_->remove(this);
    }
    // Assigned after the removal, because remove sets this link to null.
    owner_ = owner;
}

void TCNSStringNode::reset()
{
    for (int i = 0; i < nodes_->count(); ++i) {
        at(i)->reset();
    }
}

TCString TCNSStringNode::addName(const TCString& name) const
{
    if (name.isEmpty()) {
        return *this;
    }
    TCString joined = makeNodePathName(*this, name);
    if (isRoot()) {
        return TCString("\\") + joined;
    }
    return joined;
}

// Builds the path from the leaf upwards. With B under A under root R, the text goes from B to A\B
// and, as the root adds a leading backslash, to \R\A\B. The root itself gives just its name, since
// addName returns it unchanged for an empty argument.
TCString TCNSStringNode::fullPath() const
{
    if (isRoot()) {
        return addName(TCString());
    }
    TCString path(*this);
    for (const TCNSStringNode* up = owner_; up != nullptr; up = up->owner_) {
        path = up->addName(path);
    }
    return path;
}

// Merges rather than replaces: children that the other tree lacks stay, matching ones are merged
// level by level, and missing ones are created.
void TCNSStringNode::assign(const TCNSStringNode& other)
{
    if (&other == this) {
        return;
    }
    TCString::assign(other);
    for (int i = 0; i < other.nodesCount(); ++i) {
        const TCNSStringNode* theirs = other.at(i);
        // Only children are matched: a child named like this node must not merge into it. The
        // match follows the children list's own rule: a child the list holds as equal would
        // otherwise be replaced, with all below it, by the node inserted here.
        TCNSStringNode* mine = findChild(theirs->c_str());
        if (mine == nullptr) {
            mine = theirs->newObject(theirs->c_str());
            insert(mine);
        }
        mine->assign(*theirs);
    }
}

TCNSStringNode* TCNSStringNode::newObject(const char* name) const
{
    return new TCNSStringNode(name);
}

// Looks at this node and its direct children, no deeper. The match on the node itself lets
// findPathNode accept paths that begin with the root's name.
TCNSStringNode* TCNSStringNode::findNode(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    if (compare(name) == 0) {
        return const_cast<TCNSStringNode*>(this);
    }
    return findChild(name);
}

TCNSStringNode* TCNSStringNode::findChild(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    // A sorted children list holds one child per name under its case rule.
    if (auto* sorted = dynamic_cast<TCSortedStringList*>(nodes_)) {
        return static_cast<TCNSStringNode*>(sorted->find(TCString(name), !sorted->getCaseSensitive()));
    }
    for (int i = 0; i < nodes_->count(); ++i) {
        if (at(i)->compare(name) == 0) {
            return at(i);
        }
    }
    return nullptr;
}

TCNSStringNode* TCNSStringNode::at(int i) const
{
    return static_cast<TCNSStringNode*>(nodes_->at(i));
}

int TCNSStringNode::nodesCount() const
{
    return nodes_->count();
}

TCNSStringNode* TCNSStringNode::rootNode() const
{
    const TCNSStringNode* n = this;
    while (n->owner_ != nullptr) {
        n = n->owner_;
    }
    return const_cast<TCNSStringNode*>(n);
}

void TCNSStringNode::newList(TCStringList* list)
{
    if (list == nullptr || list == nodes_) {
        return;
    }
    // The old children are destroyed along with their list, so they are detached first. The new
    // list belongs to this node, and its elements must be nodes too, as the loop below casts them.
    detachChildren();
    delete nodes_;
    nodes_ = list;
    for (int i = 0; i < nodes_->count(); ++i) {
        at(i)->owner_ = this;
    }
}

// A leading backslash starts at the root, other paths start here. Empty segments are skipped, so
// an empty path gives this node. For \R\A\B the root matches R itself, then A and B are found one
// level down each.
TCNSStringNode* TCNSStringNode::findPathNode(const char* path) const
{
    if (path == nullptr) {
        return nullptr;
    }
    const TCNSStringNode* current = this;
    if (*path == '\\') {
        current = rootNode();
    }
    const std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('\\', start);
        if (end == std::string::npos) {
            end = p.size();
        }
        if (end > start) {
            current = current->findNode(p.substr(start, end - start).c_str());
            if (current == nullptr) {
                return nullptr;
            }
        }
        start = end + 1;
    }
    return const_cast<TCNSStringNode*>(current);
}

// Visits a node before its children. The first non-zero result stops the whole walk and is
// returned, so 0 means that it ran to the end.
int TCNSStringNode::iterate(int (*fn)(TCNSStringNode* node, void* user), void* user)
{
    if (fn == nullptr) {
        return 0;
    }
    if (const int r = fn(this, user); r != 0) {
        return r;
    }
    for (int i = 0; i < nodes_->count(); ++i) {
        if (const int r = at(i)->iterate(fn, user); r != 0) {
            return r;
        }
    }
    return 0;
}
