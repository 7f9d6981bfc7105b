// The OID dictionary: the user's XML file of non-standard extension objects (root "objects" with the
// prefix new objects are numbered under, one element per object), read, changed and written whole,
// its objects registered with the system's object table and extension formats.
#pragma once

#include "app/oids/TKvoOIDNode.h"

#include <baselib/TCString.h>
#include <pkicore/objects/xml/TCXMLParser.h>

/// The dictionary: a tree whose root is always a TKvoOIDNode (named "objects" until a file is
/// read) and whose objects are the root's children. Documents are read without the parser's
/// include and substitution directives. Not locked: the viewer's GUI thread uses it.
class TKvoOIDsList : public TCXMLNodeParser
{
public:
    /// An empty dictionary without a file. chain: as TCXMLNodeParser's; the process-wide dictionary
    /// lives as long as the program and is not chained, so it never becomes the thread's current
    /// parser that other documents would take macros from.
    explicit TKvoOIDsList(bool chain = false);
    ~TKvoOIDsList() override;

    /// Reads the file into a tree of its own; on success that tree replaces this one, the file
    /// becomes the dictionary's file and every object is registered (registerAllOidObjects; an
    /// object that is not registered costs a journal line and stays in the list). The file is read
    /// in the encoding its XML declaration names (windows-1251, or UTF-8, also after a UTF-8
    /// byte-order mark); a file without one is code page 1251, as every dictionary was written
    /// before the declaration was. 0, or the parser's status with the dictionary unchanged:
    /// 0xC0800002 unreadable, 0xC0800049 another encoding, text that is not what it says it is,
    /// not XML, without any element, or ending before its root element is closed (one journal
    /// line each).
    int load(const char* path) override;
    /// The tree's lines after the XML declaration of code page 1251, the text's encoding.
    void toXML(TCStringList* out, bool append) override;
    /// A new TKvoOIDNode (caller owns).
    TCXMLNode* createNode(const char* name, const char** attributes) override;
    using TCXMLNodeParser::save;
    /// Writes the tree to the dictionary's file, replacing it whole (a failed save leaves the old
    /// file). 0, or -1 with a journal line (0xC0800003) when there is no file name or the file
    /// cannot be written.
    int save();
    /// The file the dictionary is read from and written to; set for a new file, nothing written.
    void setFileName(const char* path) { fileName_.assign(path != nullptr ? path : ""); }
    /// An empty dictionary again: no objects, no prefix, no file. Registrations stay.
    void reset();

    TKvoOIDNode* root() const;
    /// The objects, counted and reached by index.
    int count() const;
    /// Null outside 0 .. count() - 1.
    TKvoOIDNode* at(int index) const;

    /// The object of that short name (as written, else ignoring letter case), or null.
    TKvoOIDNode* findByShortName(const char* shortName) const;
    /// The first object whose long name equals ignoring letter case, or null.
    TKvoOIDNode* findByLongName(const char* longName) const;
    /// The first object of exactly that OID, or null.
    TKvoOIDNode* findByOid(const char* oid) const;

    /// The root's "oid" attribute: the prefix new objects are numbered under ("" when none).
    TCString getPrefix() const;
    /// Stores the prefix and saves; true when saved. A failed save leaves the old prefix.
    bool setPrefix(const char* oid);

    /// Adds the object (owned by the dictionary from then on) and saves. With reg the object is
    /// registered first; a failed registration adds nothing. A failed save takes the object out
    /// again. False in both cases, the caller then still owning the object.
    bool addObject(TKvoOIDNode* node, bool reg);
    /// Takes the object out and saves; on success the object is freed and the answer is true. A
    /// failed save puts it back in its place (false).
    bool deleteObject(TKvoOIDNode* node);

    /// The prefix, "." and the first number n from 1 to 10000 that no object's OID uses; when all
    /// are used, the text for 10000.
    TCString nextFreeOid() const;
    /// Reads every object's attributes and registers it; the number registered.
    int registerAllOidObjects();

    /// Highest number nextFreeOid hands out.
    static constexpr int kMaxFreeNumber = 10000;
};

/// The viewer's dictionary, built before the program's entry, empty until a file is read.
TKvoOIDsList& kvoOidsList();
/// The file name the dictionary's open dialog proposes (empty at start: "Kvo509_objects" is
/// proposed); the dialog keeps the name chosen there.
TCString& kvoOidsDefaultFileName();
