// Tree of nodes that each hold one data block and a list of children.
#pragma once

#include <baselib/TCList.h>
#include <baselib/export.h>

class TCTree;

/// A tree node: owns its data block (from malloc, released with free) and its children. Not locked.
class BASELIB_API TCTreeNode : public TCListNode
{
public:
    /// A node added at the end of parent's children, sharing its tree; a root when parent is null.
    explicit TCTreeNode(TCTreeNode* parent);
    /// Leaves the parent's children, destroys its own children, frees its data.
    ~TCTreeNode() override;

    /// A new child holding data (the node takes it over), added at the end of the children.
    TCTreeNode* addChild(void* data);
    /// Adopts node (from wherever it was) at the end of the children.
    void insertChild(TCTreeNode* node);
    /// Unlinks a direct child without destroying it (it becomes a root).
    void removeChild(TCTreeNode* node);
    /// Unlinks and destroys a direct child (through its tree's freeNode when it has a tree).
    void deleteChild(TCTreeNode* node);
    /// Destroys every child.
    void freeAll();
    /// Whether node is a direct child.
    bool contain(const TCTreeNode* node) const;
    TCTreeNode* at(int i) const;
    int getCount() const { return children_->getCount(); }
    /// The first descendant (depth first, in child order; this node not tested) whose data matches.
    TCTreeNode* containData(void* data) const;

    /// Replaces the data block (the node takes it over).
    void setNodeData(void* data) { adoptData(data, 0); }
    TCTreeNode* getParent() const { return parent_; }
    TCTree* getTree() const { return tree_; }

private:
    friend class TCTree;
    void setTree(TCTree* tree);
    TCTreeNode* findBelow(const void* data, const TCTree* tree) const;

    TCTreeNode* parent_ = nullptr;
    TCList* children_;
    TCTree* tree_ = nullptr;
};

/// A tree owning its root, every node and their data blocks.
class BASELIB_API TCTree
{
public:
    /// A tree with an empty root.
    TCTree();
    virtual ~TCTree();
    TCTree(const TCTree&) = delete;
    TCTree& operator=(const TCTree&) = delete;

    /// Unlinks node from its parent without freeing it.
    virtual void removeNode(TCTreeNode* node);
    /// Removes every node whose data matches node's data (the data is read once, before anything
    /// changes); a removed node takes its subtree with it.
    virtual void removeNodes(TCTreeNode* node);
    /// Destroys every node whose data matches node's data, as removeNodes.
    virtual void freeNodes(TCTreeNode* node);
    /// Destroys node and its subtree; destroying the root leaves a new empty root.
    virtual void freeNode(TCTreeNode* node);
    /// 0 when a equals b, else 1.
    virtual int compare(const void* a, const void* b) const;
    virtual const void* keyOf(const void* data) const { return data; }

    /// With a parent: a new last child holding data; without: the root takes data. The tree
    /// owns data from then on (it must come from malloc).
    TCTreeNode* addNode(void* data, TCTreeNode* parent);
    /// The first descendant of start (the root when null), depth first, whose data matches; the
    /// start node itself is not tested.
    TCTreeNode* findNode(void* data, TCTreeNode* start) const;
    TCTreeNode* getRoot() const { return root_; }
    /// Number of the root's children.
    int getCount() const { return root_->getCount(); }

private:
    TCTreeNode* root_;
};
