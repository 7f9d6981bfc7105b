// Directory trees built by folder scans over the platform's listing, which never follows links.
#include <baselib/TCDirectoryNode.h>

#include "system_text_impl.h"

#include <baselib/TCNSCollection.h>
#include <baselib/TCStringList.h>
#include <baselib/path_texts.h>
#include <baselib/systime.h>

#include <platform/dir_search.h>
#include <platform/file_system.h>

#include <string>
#include <vector>

namespace {

// Builds a tree of nodes from a folder scan, one node per file or folder, and can delete the
// entries it describes from disk. The root keeps the scanned folder in basePath_, while nodes
// below it take their path from their place in the tree. buildTree lists one folder, adds nodes
// through addDirNode and calls itself on each subfolder's node. removeEntry walks the same tree
// from the leaves up. Names pass between the library's text and the file system's form at each
// platform call, and times are stored as local counts, with -1 for a negative input.
int64_t localCount(int64_t utc)
{
    return utc < 0 ? -1 : static_cast<int64_t>(gmToLocal(static_cast<long>(utc)));
}

std::string osPath(const TCString& path)
{
    return kvo::text::toFileName(std::string(path.c_str(), path.length()));
}

} // namespace

TCDirectoryNode::TCDirectoryNode(const TCString& name) : TCStringNode(false, name.c_str()), basePath_(".") {}

TCDirectoryNode::TCDirectoryNode(const char* name) : TCStringNode(false, name), basePath_(".") {}

// Runs one scan per mask over the same folder: "*.txt;*.log" calls buildTree twice, and the nodes
// of both scans gather under this root.
TCDirectoryNode::TCDirectoryNode(const char* folder, const char* masks, bool recurse)
    : TCStringNode(false, ""), basePath_(".")
{
    const TCStringList list(TCString(masks != nullptr ? masks : ""), ",;");
    for (int i = 0; i < list.count(); ++i) {
        buildTree(makePathName(TCString(folder != nullptr ? folder : ""), *list.at(i)), recurse, false,
                  nullptr, nullptr);
    }
}

TCDirectoryNode::~TCDirectoryNode() = default;

void TCDirectoryNode::reset()
{
    basePath_ = ".";
    attributes_ = 0;
    created_ = -1;
    accessed_ = -1;
    written_ = -1;
    size_ = 0;
}

// basePath_ is never empty, which last() relies on: it starts as "." and buildTree replaces it
// only with a non-empty folder. A root at "/data" gives "/data/" for an empty name.
TCString TCDirectoryNode::addName(const TCString& name) const
{
    if (!isRoot()) {
        // Paths of a directory tree name files, so they use the file system's separator.
        return name.isEmpty() ? TCString(*this) : makePathName(*this, name);
    }
    if (name.isEmpty()) {
        // A root's full path is its folder with one trailing separator.
        const char last = basePath_.last();
        return last == '/' || last == '\\' ? basePath_ : basePath_ + "/";
    }
    return makePathName(basePath_, name);
}

void TCDirectoryNode::assign(const TCNSStringNode& other)
{
    TCStringNode::assign(other);
    // A source that is not a directory node supplies only the base part; the path, attributes,
    // times and size here keep their old values.
    if (const auto* dir = dynamic_cast<const TCDirectoryNode*>(&other)) {
        basePath_ = dir->basePath_;
        attributes_ = dir->attributes_;
        created_ = dir->created_;
        accessed_ = dir->accessed_;
        written_ = dir->written_;
        size_ = dir->size_;
    }
}

TCDirectoryNode* TCDirectoryNode::at(int i) const
{
    return dynamic_cast<TCDirectoryNode*>(TCStringNode::at(i));
}

// Swaps the list's collection for a TCNSCollection with the same limit and delta. The old contents
// are freed first, so call this before a scan, not after it.
void TCDirectoryNode::setUnsorted()
{
    TCStringList* list = nodes();
    const int limit = list->items()->getLimit();
    const int delta = list->items()->getDelta();
    list->freeAll();
    list->newList(new TCNSCollection(limit, delta), false);
}

TCDirectoryNode* TCDirectoryNode::addDirNode(const TCFindData& entry)
{
    auto* node = new TCDirectoryNode(entry.name);
    node->attributes_ = entry.attrib;
    node->created_ = localCount(entry.timeCreate);
    node->accessed_ = localCount(entry.timeAccess);
    node->written_ = localCount(entry.timeWrite);
    node->size_ = entry.size;
    // The node must be in the tree before its own scan starts: buildTree asks a child for its full
    // path and must not take it for a root.
    insert(node);
    return node;
}

// The result says whether this node has any children, including those from earlier scans, so a
// folder that cannot be listed may still give true.
bool TCDirectoryNode::buildTree(const TCString& pathAndMask, bool recurse, bool dirsOnly,
                                TCDirFilterFunc filter, void* user)
{
    if (isRoot()) {
        const TCString base = getDrive(pathAndMask) + getDir(pathAndMask);
        if (!base.isEmpty()) {
            basePath_ = base;
        }
    }
    TCString folder = extractDirectory(pathAndMask, false);
    const TCString mask = extractFileName(pathAndMask);
    if (folder.isEmpty()) {
        folder = ".";
    }

    std::vector<kvo::platform::DirEntry> entries;
    if (!kvo::platform::listDir(osPath(folder).c_str(), &entries)) {
        return nodesCount() > 0;
    }
    const std::string maskText(mask.c_str(), mask.length());
    for (const auto& e : entries) {
        TCFindData data;
        data.name = kvo::text::fromFileName(e.name).c_str();
        // A link is an entry of its own, never a folder to descend into.
        data.attrib =
            (e.isDir && !e.isLink ? kFileAttrDirectory : 0u) | (e.readOnly ? kFileAttrReadOnly : 0u);
        // The creation time is filled from the entry's `changed` time.
        data.timeCreate = e.changed;
        data.timeAccess = e.accessed;
        data.timeWrite = e.written;
        data.size = e.size;
        const bool isDir = (data.attrib & kFileAttrDirectory) != 0;
        if (isDir) {
            // Folders skip both mask and filter, and stay in the tree even if nothing in them
            // matches. Without `recurse` they are left out altogether, so `dirsOnly` alone adds
            // nothing.
            if (recurse) {
                TCDirectoryNode* child = addDirNode(data);
                child->buildTree(makePathName(child->fullPath(), mask), recurse, dirsOnly, filter, user);
            }
            continue;
        }
        if (dirsOnly || !kvo::platform::matchMask(maskText.c_str(), data.name.c_str())) {
            continue;
        }
        // The filter sees only files that passed the mask, with their folder in front, and returns
        // true to keep one.
        if (filter != nullptr && !filter(user, makePathName(folder, data.name))) {
            continue;
        }
        addDirNode(data);
    }
    return nodesCount() > 0;
}

bool TCDirectoryNode::removeEntry(TCDirectoryNode* node, bool force, bool recurse)
{
    if (node == nullptr) {
        return false;
    }
    const std::string path = osPath(node->fullPath());
    if (node->isRdOnly()) {
        // A read-only entry stays unless forced, whatever the folder's own permissions allow.
        if (!force || kvo::platform::setWritable(path.c_str(), true) != 0) {
            return false;
        }
        node->attributes_ &= ~kFileAttrReadOnly;
    }
    if (node->isDirectory()) {
        if (recurse) {
            // Goes backwards so that removing a child does not shift the indices still to be
            // visited.
            for (int i = node->nodesCount() - 1; i >= 0; --i) {
                if (TCDirectoryNode* child = node->at(i)) {
                    node->removeEntry(child, force, recurse);
                }
            }
        }
        // A child that could not be removed is still counted here, so its folder stays too, and
        // the failure carries on up to the top call.
        if (node->nodesCount() != 0 || kvo::platform::removeDir(path.c_str()) != 0) {
            return false;
        }
    } else if (kvo::platform::removeFile(path.c_str()) != 0) {
        return false;
    }
    // The node goes only after its entry has left the disk. After a true result the caller's
    // pointer is dangling.
    delete node;
    return true;
}
