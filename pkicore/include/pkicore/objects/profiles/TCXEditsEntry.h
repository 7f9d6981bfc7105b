// Edit entries: one value a user or client program fills in (a name attribute, an extension, a
// field of a request or a filter) with its value type, object number, presentation hints and
// sub-entries, and the owning list of entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/export.h>

class TCXMLNode;
class TCXEditsList;

/// Value types of an entry; their names are matched without regard to case.
enum TCEditsEntryType : int32_t {
    xvtUndef = -1,
    xvtNone = 0,
    xvtStr = 1,
    xvtBool = 2,
    xvtInt = 3,
    xvtDate = 4,
    xvtDateTime = 5,
    xvtBin = 6,
    xvtObj = 7,
    xvtEnum = 8,
    xvtSet = 9,
    xvtTime = 10,
    xvtFlags = 11,
    xvtBinFile = 12,
    xvtAux = 13,
};

/// The value of the first type name equal to name ignoring case; xvtUndef when none is.
PKICORE_API TCEditsEntryType xvtByName(const char* name);
/// The name of the type; "undef" for a value outside the table.
PKICORE_API const char* xvtByType(int type);
/// Room of the name buffer xvtParseName fills.
constexpr size_t kXvtNameBuffer = 1024;
/// Reads "name[?[~][#]type]" into buffer (kXvtNameBuffer bytes; at most 1023 characters kept):
/// type becomes xvtUndef, or the type named after "?"; with a "?", "~" sets flag 0x1 and its
/// absence clears it, "#" sets flag 0x2 (its absence leaves it).
PKICORE_API void xvtParseName(const char* text, char* buffer, TCEditsEntryType& type, uint32_t& flags);
/// True when the trimmed, lower-cased text starts one of the spellings of the capital (Cyrillic
/// and Latin). An empty text is none.
PKICORE_API bool strIsKiev(const char* text);

/// Walk callback: the entry and the caller's value; the result is not used.
using TXEditsEnumCbk = int (*)(class TCXEditsEntry* entry, void* user);

/// One entry; the string is its name. Owns its sub-entry list. Not locked.
class PKICORE_API TCXEditsEntry : public TCString
{
public:
    /// Flag bits of the base entry; other bits belong to derived descriptors.
    static constexpr uint32_t kCanEmpty = 0x1;
    static constexpr uint32_t kDisabled = 0x2;

    /// Empty name, type str, NID 0, flags 0, no sub-entries.
    TCXEditsEntry();
    explicit TCXEditsEntry(int unused);
    /// Flags 0, NID 0, then setName(text).
    explicit TCXEditsEntry(const char* text);
    /// Empty members, then other.copyTo(this).
    TCXEditsEntry(const TCXEditsEntry& other);
    TCXEditsEntry& operator=(const TCXEditsEntry&) = delete;
    ~TCXEditsEntry() override;

    // ---- virtual slots -------------------------------------------------------------------
    /// Long name of the entry's object; empty here.
    virtual TCString longName();
    virtual TCString snByNid(int nid);
    /// -1 here: the base entry knows no objects.
    virtual int nidBySN(const char* sn);
    /// Reads "name[?[~][#]type]" (see xvtParseName) and sets the NID from the name.
    virtual void setName(const char* text);
    virtual TCEditsEntryType getValueType();
    /// copyTo(dst) onto dst, or onto a new newEntry() when dst is null; returns dst.
    virtual TCXEditsEntry* duplicate(TCXEditsEntry* dst);
    /// dst takes name, flags, NID, value (through dst's setValue under dst's current type), type,
    /// alternatives and input mask; sub-entries are merged into dst's list.
    virtual void copyTo(TCXEditsEntry* dst);
    virtual TCXEditsEntry* newEntry();
    virtual TCXEditsList* newSubEntries();
    /// True and nothing here.
    virtual bool fromXML(TCXMLNode* node);
    /// Empties the value; recursive: a "set" loses its members, others empty their sub-entries.
    virtual void clearValues(bool recursive);
    /// Appends the names of required entries left empty to missing (null: not reported); true when
    /// none is. A required "L" holding a spelling of the capital excuses a missing "ST".
    virtual bool checkEmpty(bool recursive, TCStringList* missing);

    // ---- identity ------------------------------------------------------------------------
    int getNid() const { return nid_; }
    void setValueType(TCEditsEntryType type) { valueType_ = type; }
    uint32_t getFlags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    bool enabled() const { return (flags_ & kDisabled) == 0; }
    void disable(bool on);
    /// Types none and undef may always be empty, any other only with flag kCanEmpty.
    bool canEmpty() const;
    /// longName() followed by "*" when the entry may not be empty.
    TCString longName_nf();
    void setAltList(const TCString& alternatives) { altList_ = alternatives; }
    TCString getAltList() const { return altList_; }
    void setInputMask(const char* mask) { inputMask_ = mask != nullptr ? mask : ""; }
    /// The mask with every line feed replaced by a backslash (stored so).
    const TCString& getInputMask();
    TCString& Value() { return value_; }
    const TCString& Value() const { return value_; }
    TCXEditsList* subEntries() const { return subEntries_; }
    /// The sub-entry list, made with newSubEntries() on first request.
    TCXEditsList* getSubEntries();
    bool isSimple() const;

    // ---- values --------------------------------------------------------------------------
    /// A "set" with members: the member names joined by "," (stored as the value too); else the
    /// value.
    TCString getValue();
    /// A "set" rebuilds its members from the text (fromShortNames); others store the text.
    void setValue(const TCString& text);
    /// t = 0: true, nothing changes. t >= 86400 (or negative): the local date and time of t;
    /// 0 < t < 86400: a time of day. Written as the type asks (date: "yyyymmdd000000", datetime:
    /// "yyyymmddhhmmss", time: "hhmmss"); false for other types and for years past 9999.
    bool setUxDateTime(long t);
    /// The exact inverse of setUxDateTime: a date or datetime value read as local time, a time
    /// value as seconds of the day. False, t untouched, when the value does not read.
    bool getUxDateTime(long& t) const;
    /// Reads the first 14 characters as year, month (1-12), day (1-31), hour (0-23), minute and
    /// second (0-59); each field is range-checked alone. Fields are stored as they are read.
    bool ymd(short& year, short& month, short& day, short& hour, short& minute, short& second) const;

    // ---- search and walk -----------------------------------------------------------------
    /// This entry when its name equals name ignoring case, else (recursive) the first match below.
    TCXEditsEntry* findByName(const char* name, bool recursive);
    /// Walks the sub-entries (see TCXEditsList::enumerateEnties); 0.
    int enumerateEnties(TXEditsEnumCbk callback, void* user, bool recursive);

    // ---- typed access under a presence mask ------------------------------------------------
    /// The target is the entry of that name (this or below, depth first). set*: when the mask is
    /// not wholly present in flags, true and nothing changes; false when no entry has the name.
    /// get*: clear the mask bits, false when no entry has the name, set them when a value was read.
    bool setTextValue(const char* name, const char* text, const TCFlags<uint64_t>& flags, uint64_t mask);
    bool setTextValue(const char* name, const char* text, const TCFlags<uint32_t>& flags, uint32_t mask);
    bool setNumValue(const char* name, unsigned long n, const TCFlags<uint64_t>& flags, uint64_t mask);
    bool setNumValue(const char* name, unsigned long n, const TCFlags<uint32_t>& flags, uint32_t mask);
    /// Copies a non-empty value with its NUL into out (size bytes); false, nothing written and the
    /// mask left clear, when it does not fit.
    bool getTextValue(const char* name, char* out, size_t size, TCFlags<uint64_t>& flags, uint64_t mask);
    bool getTextValue(const char* name, char* out, size_t size, TCFlags<uint32_t>& flags, uint32_t mask);
    /// Reads the value by type (bool, int, date and time, enum and flags through the flags-box
    /// descriptor of the name, set); the result says whether it counts as read.
    bool getNumValue(const char* name, long& n, TCFlags<uint64_t>& flags, uint64_t mask);
    bool getNumValue(const char* name, unsigned long& n, TCFlags<uint64_t>& flags, uint64_t mask);
    bool getNumValue(const char* name, long& n, TCFlags<uint32_t>& flags, uint32_t mask);
    bool getNumValue(const char* name, unsigned long& n, TCFlags<uint32_t>& flags, uint32_t mask);

protected:
    friend class TCXEditsList;
    /// State of one required-value check.
    struct CheckState
    {
        bool allFilled = true;
        bool kievFound = false;
        TCStringList* missing = nullptr;
        /// Drops a missing "ST" when the capital was found; the check's result.
        bool finish();
    };
    void visitEmpty(CheckState& state, bool recursive);
    bool setText(const char* name, const char* text, bool present);
    bool setNum(const char* name, unsigned long n, bool present);
    bool getText(const char* name, char* out, size_t size, bool& read);
    bool getNValue(const char* name, unsigned long* n, bool& read);

    TCEditsEntryType valueType_ = xvtStr;
    TCXEditsList* subEntries_ = nullptr;
    int32_t nid_ = 0;
    TCString value_;
    TCString altList_;
    TCString inputMask_;
    uint32_t flags_ = 0;
};

/// An owning list of entries (of any derived class). Not locked.
class PKICORE_API TCXEditsList : public TCStringList
{
public:
    TCXEditsList();
    TCXEditsList(const TCXEditsList&) = delete;
    TCXEditsList& operator=(const TCXEditsList&) = delete;
    ~TCXEditsList() override;

    /// "name=value" and the separator per entry (prefix first when not NUL), from the first entry
    /// to the last; one final comma is cut. Values as stored.
    virtual TCString oneLine(char separator, char prefix);
    /// A new entry made from the text (caller owns).
    virtual TCXEditsEntry* newEntry(const char* text);
    /// True and nothing here.
    virtual bool fromXML(TCXMLNode* node);

    TCXEditsEntry* at(int i) const { return static_cast<TCXEditsEntry*>(TCStringList::at(i)); }
    /// Copies entry onto the entry of its name (ignoring case) and returns it, else appends a
    /// duplicate and returns that; entry stays the caller's.
    TCXEditsEntry* addEntry(TCXEditsEntry& entry);
    /// addEntry for each entry of other; returns the new count.
    int copyEnries(TCXEditsList& other);
    /// Removes the entry of entry's name (its given members first, by name; the entry itself once
    /// it is simple). False when no entry has the name.
    bool deleteEntry(TCXEditsEntry& entry);
    /// deleteEntry for each entry of other; returns other's count.
    int deleteEntries(TCXEditsList& other);
    TCXEditsEntry* findByName(const char* name, bool recursive);
    /// The first entry of this list (no descent) with the NID, or null.
    TCXEditsEntry* entrybyNid(int nid) const;
    /// "name\member\..." ignoring case; a simple entry with more path gives null; a trailing
    /// backslash gives the composite itself.
    TCXEditsEntry* findByPath(const char* path);
    bool setValue(int nid, const TCString& text);
    bool getValue(int nid, TCString& text);
    /// By exact name.
    bool setValue(const TCString& name, const TCString& text);
    bool getValue(const TCString& name, TCString& text);
    /// setValue(name, text), else a new entry of that name and type with the text, appended. True.
    bool addValue(const TCString& name, const TCString& text, TCEditsEntryType type);
    /// Replaces the entries by one per piece of text split at "," and ";", trimmed, upper-cased
    /// when of at most 2 characters; empty pieces are passed over.
    void fromShortNames(const char* text);
    /// As oneLine from the last entry to the first.
    TCString bkOneLine(char separator, char prefix);
    /// callback(entry, user) for each entry, then (recursive) its own walk. 0.
    int enumerateEnties(TXEditsEnumCbk callback, void* user, bool recursive);
    /// As TCXEditsEntry::checkEmpty over every entry.
    bool checkEmpty(bool recursive, TCStringList* missing);

private:
    TCString buildLine(char separator, char prefix, bool backwards);
};
