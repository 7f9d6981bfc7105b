// String trees with sorted children under a case rule shared by the whole tree.
#pragma once

#include <baselib/TCNSSortedCollection.h>
#include <baselib/TCNSStringNode.h>
#include <baselib/export.h>

class TCSortedStringList;

/// A string-tree node whose children are sorted by name; two children with the same name under
/// the tree's case rule cannot coexist (adding the second destroys the first).
class BASELIB_API TCStringNode : public TCNSStringNode
{
public:
    /// A root with the given case rule.
    TCStringNode(bool caseSensitive, const char* name);
    /// A node with owner's case rule (not case sensitive without an owner); owner recorded only.
    TCStringNode(const char* name, TCStringNode* owner);

    /// Also adopts the new owner's compare function and case rule for this node and every
    /// descendant, re-sorting them (a null owner leaves them as they are).
    void setOwner(TCNSStringNode* owner) override;
    TCNSStringNode* newObject(const char* name) const override;
    /// This node when its own name equals name exactly, else the child with that name under the
    /// tree's case rule.
    TCNSStringNode* findNode(const char* name) const override;

    bool caseSensitive() const;
    TCollCompareFunc getTestFunc() const;
    /// Apply to this node's children and, recursively, to every descendant's.
    void setCaseSensitive(bool caseSensitive);
    void setTestFunc(TCollCompareFunc fn, bool resort);

private:
    TCSortedStringList* sortedNodes() const;
    void adoptRule(bool caseSensitive, TCollCompareFunc fn);
};
