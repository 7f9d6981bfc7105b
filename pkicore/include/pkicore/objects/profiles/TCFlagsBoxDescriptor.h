// Flags-box descriptors: named bit fields of a flag word with captions, the process-wide registry
// of descriptors (names in any letter case), their XML form, and the conversions between flag
// words and texts of field names or captions.
#pragma once

#include <cstdint>

#include <baselib/TCCollection.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/export.h>

class TCXMLNode;

/// One named bit field. An array of fields ends with a record whose name is empty.
class PKICORE_API TCFBoxField
{
public:
    /// Bit of flags: the single-value caption and name lookups pass the field over.
    static constexpr uint32_t kHidden = 0x1;

    TCFBoxField() = default;
    TCFBoxField(const char* name, const char* caption, uint64_t mask, uint32_t flags = 0);

    TCString name;
    TCString caption;
    uint64_t mask = 0;
    uint32_t flags = 0;
};

/// A named list of fields (the string is the descriptor name), in insertion order. aliasName is
/// the descriptor it was copied from, empty for a descriptor that is no alias. Not locked.
class PKICORE_API TCFlagsBoxDescriptor : public TCString
{
public:
    /// Every bit set: the "no such field" value of the name lookups.
    static constexpr uint64_t kNoValue = ~uint64_t{0};

    explicit TCFlagsBoxDescriptor(const char* name = nullptr);
    /// The name, then addFields(fields) (null: none).
    TCFlagsBoxDescriptor(const char* name, const TCFBoxField* fields);
    TCFlagsBoxDescriptor(const TCFlagsBoxDescriptor&) = delete;
    TCFlagsBoxDescriptor& operator=(const TCFlagsBoxDescriptor&) = delete;
    ~TCFlagsBoxDescriptor() override;

    TCCollection<TCFBoxField>& values() { return values_; }
    const TCCollection<TCFBoxField>& values() const { return values_; }
    const TCString& aliasName() const { return aliasName_; }
    void setAliasName(const char* name) { aliasName_ = name != nullptr ? name : ""; }

    /// Copies name, caption, mask and flags into the field of that name (any case), made at the
    /// end when there is none. True; false only for a null field.
    bool addField(const TCFBoxField* field);
    bool addField(const char* name, const char* caption, uint64_t mask);
    /// addField for each record up to the one with an empty name; the last call's result (false
    /// for an empty or null array).
    bool addFields(const TCFBoxField* fields);

    /// The first field of that name ignoring case, or null.
    TCFBoxField* fieldByName(const char* name) const;
    /// The first field whose mask equals value, or null.
    TCFBoxField* fieldByValue(uint64_t value) const;
    /// The field's mask; kNoValue when there is no such field.
    uint64_t valueByName(const char* name) const;
    /// The field's caption; empty when there is no such field.
    TCString captionByName(const char* name) const;

    /// single: the caption of the field named names unless hidden. multi: names split at commas;
    /// the caption of each part that names a field, followed by ", " unless the part is the last.
    TCString captionByNames(const char* names, bool multi) const;
    /// single: the caption of the field whose mask is value (not hidden). multi: for each set bit
    /// from 0 up, the caption of the field whose mask is that bit alone, joined by commas.
    TCString captionByFlag(uint64_t value, bool multi) const;
    /// As captionByFlag with field names.
    TCString textByFlag(uint64_t value, bool multi) const;
    /// text read in radix 16, else radix 10, then captionByFlag; empty when it is no number.
    TCString captionByValue(const char* text, bool multi) const;
    /// single: valueByName(text). multi: the masks of the comma-separated parts that name a field,
    /// combined; 0 when none does.
    uint64_t flagsByText(const char* text, bool multi) const;

    /// Adds copies of the fields of other whose names this descriptor lacks; returns the number
    /// of fields of other.
    int updateFrom(const TCFlagsBoxDescriptor* other);

private:
    TCString byFlag(uint64_t value, bool multi, bool captions) const;

    TCCollection<TCFBoxField> values_;
    TCString aliasName_;
};

/// The registered descriptor of that name (any case), or null.
PKICORE_API TCFlagsBoxDescriptor* findFBFields(const char* name);
/// Registers the descriptor when missing, then addField(field).
PKICORE_API bool addFBField(const char* descriptor, const TCFBoxField* field);
/// Registers the descriptor when missing, then addFields(fields).
PKICORE_API bool addFBFields(const char* descriptor, const TCFBoxField* fields);
/// Registers alias as a copy of the fields of existing (aliasName = existing). True without change
/// when alias is already registered; false when existing is not.
PKICORE_API bool addFBAlias(const char* existing, const char* alias);
/// Every child element of parent is a descriptor named by its element name: "alias" makes an
/// alias; otherwise its field elements ("val" mask, "capt" caption) are merged into the registered
/// descriptor, whose existing fields stay as they are. Returns the number of children of parent.
PKICORE_API int addXMLFBDescriptors(TCXMLNode* parent);
/// Adds the fields of one descriptor element to target. Fields without a caption or "val", or
/// whose "val" is no number (a 0 is taken only from the text "0"), are skipped. True.
PKICORE_API bool fromXMLFBDescriptor(TCXMLNode* element, TCFlagsBoxDescriptor* target);
/// Appends one line per field of descriptor; captions are escaped for the attribute.
PKICORE_API void toXMLFBDescriptor(TCStringList& out, const TCFlagsBoxDescriptor* descriptor);
/// Appends every registered descriptor (registry order) as element lines, without an enclosing
/// element.
PKICORE_API void toXMLAllFBDescriptors(TCStringList& out);

/// Registry lookups with fallbacks for an unregistered descriptor name: the value as signed
/// decimal text; an empty text; the text itself; kNoValue.
PKICORE_API TCString fbTextByFlag(const char* name, uint64_t value, bool multi);
PKICORE_API TCString fbCaptionByFlag(const char* name, uint64_t value, bool multi);
PKICORE_API TCString fbCaptionByNames(const char* name, const char* names, bool multi);
PKICORE_API TCString fbCaptionByValue(const char* name, const char* text, bool multi);
PKICORE_API uint64_t fbFlagsByText(const char* name, const char* text, bool multi);
