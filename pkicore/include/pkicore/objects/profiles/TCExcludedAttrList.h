// Attributes a profile keeps out of issued certificates: the fixed table of attribute descriptors
// (short name, caption, database field bit), and the excluded-attribute descriptors that strip
// named values from a subject name, a subject alternative name and subject directory attributes.
#pragma once

#include <cstdint>

#include <openssl/types.h>
#include <openssl/x509v3.h>

#include <baselib/TCSortedStringList.h>
#include <baselib/TCString.h>
#include <pkicore/export.h>

class TCXMLNode;
class TKvo509Name;
class TKvoDBDescriptor;
class TX509v3ExtList;
class x509v3ext;

/// One attribute kept in the certificate database: its short name, the caption shown (null: the
/// object's long name) and the bit of the record's used-field mask that belongs to its field.
struct TKvoAttrDescriptor
{
    const char* name;
    const char* caption;
    uint64_t flag;
};

/// Number of records of the attribute table, the end marker (null name) included.
constexpr int kAttrDescriptorRecords = 16;

/// The record at index i (0 to 15; 15 is the end marker), null otherwise.
PKICORE_API const TKvoAttrDescriptor* getAttrDescriptorByIndex(int i);
/// The name of the first descriptor whose flag equals flag, or null.
PKICORE_API const char* getAttrNameByFlag(uint64_t flag);
/// The descriptor of exactly that name (case-sensitive); of a dotted name only the part after the
/// first "." counts ("dirName.CN" finds "CN"). Null when none.
PKICORE_API const TKvoAttrDescriptor* getAttrDescriptorByName(const char* name);

/// out becomes an HTML table with one row per descriptor whose flag the record's mask holds:
/// caption (or the object's long name) and the record's text; the lock password's value is never
/// shown. Returns out.
PKICORE_API TCString& getHiddenAttrsHTMLView(TKvoDBDescriptor* record, TCString& out);

/// What is removed from one part of a certificate: the text names the part ("subject", or the
/// short name of an extension), the attribute list says what goes.
class PKICORE_API TCExcludcedAttrExtDescriptor : public TCString
{
public:
    /// Longest attribute list kept.
    static constexpr unsigned kMaxList = 255;

    TCExcludcedAttrExtDescriptor();
    explicit TCExcludcedAttrExtDescriptor(const char* name);
    explicit TCExcludcedAttrExtDescriptor(const TCString& name);
    ~TCExcludcedAttrExtDescriptor() override;

    /// Removes blanks and tabs from list itself (in/out) and keeps its first 255 characters.
    void setAttrList(TCString& list);
    /// Copies the list into buffer (at most min(size, 256) bytes with the terminator; always
    /// terminated when size > 0).
    void getAttrList(char* buffer, int size) const;
    const char* attributes() const { return list_; }

private:
    char list_[kMaxList + 1] = {};
};

/// The excluded-attribute descriptors of a profile, sorted by name (case-sensitive), owned.
/// Processing never throws and leaves a value it cannot decode as it is. Not locked.
class PKICORE_API TCExcludedAttrList : public TTCSortedStringList<TCExcludcedAttrExtDescriptor>
{
public:
    TCExcludedAttrList();
    ~TCExcludedAttrList() override;

    /// Replaces nothing: adds one descriptor per child element with a non-empty "val"; mask (out)
    /// becomes the union of the flags of the listed attributes that have descriptors. True.
    bool fromXML(TCXMLNode* node, uint64_t& mask);
    /// Deletes every entry of every short name the "subject" descriptor lists.
    void processSubject(TKvo509Name& name);
    /// Every extension whose short name has a descriptor goes through processExt.
    void processExtList(TX509v3ExtList& exts);
    /// The subject alternative name and the subject directory attributes are processed; false and
    /// nothing changed for another extension.
    bool processExt(x509v3ext* ext, TCExcludcedAttrExtDescriptor* d, TX509v3ExtList& exts);
    bool processSbjAltNameExt(x509v3ext* ext, TCExcludcedAttrExtDescriptor* d, TX509v3ExtList& exts);
    /// Deletes from a directory name the first entry of each "dirName.<object>" item; true when the
    /// number of entries changed.
    bool processSbjAltDirName(GENERAL_NAME* gn, TCExcludcedAttrExtDescriptor* d);
    bool processSbjDirAttrExt(x509v3ext* ext, TCExcludcedAttrExtDescriptor* d, TX509v3ExtList& exts);
};
