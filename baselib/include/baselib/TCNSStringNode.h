// String trees: each node is a string (its name) with an owner and an owned list of children, so
// that a backslash-separated path of names leads from a node to a descendant.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

class TCStringList;

/// A string-tree node whose children keep their insertion order. Destroying a node takes it out
/// of its owner's children first, then destroys its whole subtree. Not locked.
class BASELIB_API TCNSStringNode : public TCString
{
public:
    /// A root.
    explicit TCNSStringNode(const char* name);
    /// A node that records owner without being added to its children.
    TCNSStringNode(const char* name, TCNSStringNode* owner);
    ~TCNSStringNode() override;
    TCNSStringNode(const TCNSStringNode&) = delete;
    TCNSStringNode& operator=(const TCNSStringNode&) = delete;

    /// Empties the name and destroys all children.
    void clear() override;
    /// Makes a node with newObject(name) and inserts it into owner (this node when null).
    virtual TCNSStringNode* addChild(TCNSStringNode* owner, const TCString& name);
    /// Takes node from its current owner and adds it to the children (refused for this node or
    /// one of its owners, which would make a cycle).
    virtual void insert(TCNSStringNode* node);
    /// When this node owns node: takes it out of the children without destroying it.
    virtual void remove(TCNSStringNode* node);
    /// Leaves the current owner and records the new one, without joining its children.
    virtual void setOwner(TCNSStringNode* owner);
    /// Resets every child.
    virtual void reset();
    /// The backslash-separated path from the root's name down to this node ("\\R\\a\\b").
    virtual TCString fullPath() const;
    /// Prefixes a path below this node with this node's name (and a leading backslash at a root).
    virtual TCString addName(const TCString& name) const;
    /// Merges other into this node: takes its name; for each of its children merges into the
    /// child of the same name, made when missing. Children other lacks are kept.
    virtual void assign(const TCNSStringNode& other);
    /// A new node of the same kind with the name and no owner (caller owns).
    virtual TCNSStringNode* newObject(const char* name) const;
    /// This node when its own name equals name exactly, else the direct child with that name.
    virtual TCNSStringNode* findNode(const char* name) const;

    TCNSStringNode* at(int i) const;
    int nodesCount() const;
    bool isRoot() const { return owner_ == nullptr; }
    TCNSStringNode* rootNode() const;
    TCNSStringNode* owner() const { return owner_; }
    TCStringList* nodes() const { return nodes_; }
    /// Replaces the children list (the node owns it; its elements must be nodes); the old list
    /// is destroyed with its children.
    void newList(TCStringList* list);
    /// Follows a backslash-separated path with findNode from this node ("\\..." from the root,
    /// "\\" alone is the root); null as soon as a name is missing.
    TCNSStringNode* findPathNode(const char* path) const;
    /// Calls fn on this node, then depth first on every descendant, stopping at the first non-zero
    /// result, which it returns; 0 when all returned 0.
    int iterate(int (*fn)(TCNSStringNode* node, void* user), void* user);

protected:
    /// Used by derived nodes that install their own kind of children list.
    TCNSStringNode(const char* name, TCNSStringNode* owner, TCStringList* list);
    /// Index of this very child, -1 when it is not one.
    int childIndex(const TCNSStringNode* node) const;
    /// The direct child named name under the children list's rule: exact for a plain list, the
    /// list's case rule for a sorted one; null when none.
    TCNSStringNode* findChild(const char* name) const;

private:
    void detachChildren();

    TCNSStringNode* owner_ = nullptr;
    TCStringList* nodes_;
};

/// Joins a path below a node to the node's name with one backslash ("a" + "b" gives "a\\b"): both
/// are trimmed of blanks and tabs; a trailing quote of the first moves to the end; a trailing
/// backslash of the first is dropped.
BASELIB_API TCString makeNodePathName(const TCString& folder, const TCString& name);
