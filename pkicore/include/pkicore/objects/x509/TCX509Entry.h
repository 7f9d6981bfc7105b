// Entry descriptors of names and extensions: an edit entry bound to an object number, with a
// caption and a critical flag; the stub entry over an outside list; the descriptor list; the
// distinguished-name template that converts to and from an X.509 name.
#pragma once

#include <pkicore/export.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>

class TCXMLNode;
class TKvo509Name;

/// An entry whose name is the short name of its object; the caption is shown instead of the name.
class PKICORE_API TCX509Entry : public TCXEditsEntry
{
public:
    TCX509Entry();
    /// Empty entry, then setName(text).
    explicit TCX509Entry(const char* text);
    /// The object: its short name, its NID and the string value type.
    explicit TCX509Entry(int nid);
    TCX509Entry(const TCX509Entry& other);
    ~TCX509Entry() override;

    /// OpenSSL's long name of the NID (system numbering), else getName().
    TCString longName() override;
    TCString snByNid(int nid) override;
    /// The NID of a short name; 0 when unknown.
    int nidBySN(const char* sn) override;
    /// Reads "[!]name[|caption][=value]": "!" sets the critical flag, at most 1023 characters
    /// are used, the value follows the first "=", the caption the first "|" before it; the name
    /// takes the "?type" syntax of the base entry. An undefined type becomes str.
    void setName(const char* text) override;
    /// Base copy; a TCX509Entry target also takes caption and critical flag.
    void copyTo(TCXEditsEntry* target) override;
    TCXEditsEntry* newEntry() override;
    TCXEditsList* newSubEntries() override;
    /// Fills the entry from an element: its name as an entry text; attributes "type", "val" (else
    /// the element text), "editMask", "crit", "capt", "opts" (radix 16; when 0 the flags come from
    /// "empty", "disabled", "rdOnly", "noStan", "emptyIfChange"), "alt"; child elements become
    /// sub-entries, whose reading is the result.
    bool fromXML(TCXMLNode* node) override;

    /// The caption when not empty, else the name.
    TCString getName() const;
    const TCString& getCaption() const { return caption_; }
    void setCaption(const char* caption) { caption_ = caption != nullptr ? caption : ""; }
    bool isCritical() const { return critical_; }
    void setCritical(bool on) { critical_ = on; }

    /// Flag bits read from XML beside the base ones.
    static constexpr uint32_t kReadOnly = 0x4;
    static constexpr uint32_t kNoStandard = 0x10;
    static constexpr uint32_t kEmptyIfChange = 0x20;

private:
    TCString caption_;
    bool critical_ = false;
};

/// An entry whose sub-entries are an outside list it does not own.
class PKICORE_API TCX509StubListEntry : public TCXEditsEntry
{
public:
    TCX509StubListEntry();
    explicit TCX509StubListEntry(TCXEditsList& list);
    TCX509StubListEntry(const TCX509StubListEntry&) = delete;
    /// Detaches the outside list first, so it survives.
    ~TCX509StubListEntry() override;

    /// Attaches list as the sub-entries (a list the entry made itself is freed).
    void setList(TCXEditsList& list);
    TCXEditsEntry* newEntry() override;

private:
    TCXEditsList* attached_ = nullptr;
};

/// An owning list of TCX509Entry descriptors.
class PKICORE_API TCX509EntryList : public TCXEditsList
{
public:
    TCX509EntryList();
    /// Filled from a text of short names (fromShortNames).
    explicit TCX509EntryList(const char* names);
    ~TCX509EntryList() override;

    using TCXEditsList::addEntry;
    /// A new TCX509Entry(text), not added.
    TCXEditsEntry* newEntry(const char* text) override;
    /// Replaces the entries by one per child element that reads; true when every child did.
    bool fromXML(TCXMLNode* node) override;
    /// newEntry(text), appended; returns it.
    virtual TCXEditsEntry* addEntry(const char* text);

    /// The entry at index as a descriptor (null for an entry of another class).
    TCX509Entry* at(int i) const;
    /// Appends an entry for each trimmed, non-empty comma-separated item whose whole text names
    /// no entry of the list yet (ignoring case).
    void append(const char* items);
    /// For each name of the comma-separated list this list holds: target.addEntry(name) with the
    /// found entry's value.
    void getEntries(TCX509EntryList& target, const char* names);
    /// Copies to target the entries whose names are in the comma-separated mask (all when the
    /// mask is empty), then target.append(mask).
    void maskEntries(TCX509EntryList& target, const char* mask);
};

/// The attributes of a distinguished name, in the name's order.
class PKICORE_API TCX509NameList : public TCX509EntryList
{
public:
    TCX509NameList();
    explicit TCX509NameList(const char* names);
    explicit TCX509NameList(const TKvo509Name& name);
    ~TCX509NameList() override;

    /// One entry per entry of the name, in order, with its text as the value.
    void assignName(const TKvo509Name& name);
    /// Every entry takes the text of the name's first entry of its NID (empty when none).
    void valuesFromName(const TKvo509Name& name);
    /// A new name with every entry added by NID and value in list order (empty values skipped).
    TKvo509Name asX509name();
    /// Puts a backslash before \ " , = + < > # ; in every value (one pass per character, in that
    /// order; characters that already carry one are left alone).
    void prepareValues2DN();
    /// Appends an entry for each "/name=value" part with a name and a value; the part before the
    /// first "/" is skipped.
    void parseOSSLOneLine(const char* text);
    /// One table row per entry (long name, value), HTML-escaped; within <table> when table.
    TCString getHTML(bool table);
};

/// For each attribute short name in attributes (split at "," and ";"), the parts of the value of
/// the name's first entry of that name (split the same way), last part first, as " sn=part" each
/// followed by separator; the final separator removed and the text trimmed.
PKICORE_API TCString getObjectName(const TKvo509Name& name, const char* attributes, const char* separator);
