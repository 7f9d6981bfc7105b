// Directory trees: string-tree nodes that mirror part of the file system, with attributes, times and
// sizes, built by folder scans (masks, optional recursion, a filter) and able to delete what they describe.
#pragma once

#include <baselib/TCString.h>
#include <baselib/TCStringNode.h>
#include <baselib/export.h>

#include <cstdint>

/// File attribute bits of a directory node.
constexpr uint32_t kFileAttrReadOnly = 0x01;
constexpr uint32_t kFileAttrDirectory = 0x10;

/// One entry found in a folder, as a scan reports it (times are UTC time_t, -1 when unknown).
struct TCFindData
{
    TCString name;
    uint32_t attrib = 0;
    int64_t timeCreate = -1;
    int64_t timeAccess = -1;
    int64_t timeWrite = -1;
    int64_t size = 0;
};

/// Keeps whether to take an entry: user value, full name (folder joined with the entry's name).
using TCDirFilterFunc = bool (*)(void* user, const TCString& fullName);

/// A directory-tree node. A root's base path is the folder the tree describes. Symbolic links are
/// entries of their own (never directories), so scans never follow them. Not locked.
class BASELIB_API TCDirectoryNode : public TCStringNode
{
public:
    /// An empty node (not case sensitive): base path ".", no file data.
    explicit TCDirectoryNode(const TCString& name);
    explicit TCDirectoryNode(const char* name);
    /// A root scanned with buildTree(folder joined with mask, recurse) for each mask of the ',' or ';'
    /// separated list.
    TCDirectoryNode(const char* folder, const char* masks, bool recurse);
    ~TCDirectoryNode() override;

    /// Base path ".", attributes 0, times -1, size 0; children are kept.
    void reset() override;
    /// A root joins its base path with the name, other nodes their own name, with '/'.
    TCString addName(const TCString& name) const override;
    /// The string tree's merge, then the file data when other is a directory node.
    void assign(const TCNSStringNode& other) override;

    /// Scans the folder of pathAndMask (whose file-name part is the mask): with recurse every
    /// sub-folder becomes a child scanned the same way; every entry matching the mask that is not a
    /// folder becomes a child unless dirsOnly or the filter refuses it. Folders that cannot be read add
    /// nothing. True when the node has children afterwards.
    bool buildTree(const TCString& pathAndMask, bool recurse, bool dirsOnly, TCDirFilterFunc filter,
                   void* user);
    /// Adds a child made from a found entry; returns it.
    TCDirectoryNode* addDirNode(const TCFindData& entry);
    /// Deletes what node describes (a read-only one only with force, made writable first; a folder once
    /// its children, with recurse, are gone). True when it was deleted; node is then destroyed.
    bool removeEntry(TCDirectoryNode* node, bool force, bool recurse);

    /// Gives the children list an unsorted collection with the same limit and delta: children then
    /// stay in the order they are added. Children present now are destroyed.
    void setUnsorted();

    bool isFile() const { return (attributes_ & kFileAttrDirectory) == 0; }
    bool isDirectory() const { return (attributes_ & kFileAttrDirectory) != 0; }
    bool isRdOnly() const { return (attributes_ & kFileAttrReadOnly) != 0; }
    /// Child i as a directory node (null when it is a plain string node).
    TCDirectoryNode* at(int i) const;

    const TCString& basePath() const { return basePath_; }
    uint32_t attributes() const { return attributes_; }
    /// Times as local wall-clock counts; -1 when unknown.
    int64_t created() const { return created_; }
    int64_t accessed() const { return accessed_; }
    int64_t written() const { return written_; }
    int64_t size() const { return size_; }

private:
    TCString basePath_;
    uint32_t attributes_ = 0;
    int64_t created_ = -1;
    int64_t accessed_ = -1;
    int64_t written_ = -1;
    int64_t size_ = 0;
};
