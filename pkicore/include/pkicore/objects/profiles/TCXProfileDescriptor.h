// Certificate profiles: what a certificate of one kind looks like (number, captions, subject
// template, preset and edited extension templates, life, flags, print texts, excluded attributes),
// read from the profile elements of the system configuration.
#pragma once

#include <cstdint>

#include <baselib/TCSortedStringList.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/export.h>
#include <pkicore/objects/profiles/TCExcludedAttrList.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TCXExtList.h>

class TCXMLNode;
class TKvo509Name;
class TX509v3ExtList;

/// Profile flag bits.
enum TCXProfileFlag : unsigned {
    pfNoAddPIDExt = 0x0001,
    pfAddCertPolicy = 0x0002,
    pfKeyControl = 0x0004,
    pfSFDisabled = 0x0008,
    pfCALocal = 0x0010,
    pfStoreFullChain = 0x0020,
    pfOldStyle = 0x0100,
    pfMayBeForSign = 0x0200,
    pfMayBeForKeyAgreement = 0x0400,
    pfAjustNotBeforeTime = 0x0800,
};

/// One certificate profile; the text is the profile's name (the registry's sort key). Not safe for
/// concurrent use.
class PKICORE_API TCXProfileDescriptor : public TCString
{
public:
    /// Empty profile: numbers and flags 0, texts and lists empty.
    TCXProfileDescriptor();
    TCXProfileDescriptor(const char* name, const char* capt, const char* g_capt, int id, const char* subj);
    /// Empty members, then copyFrom(other).
    TCXProfileDescriptor(const TCXProfileDescriptor& other);
    TCXProfileDescriptor& operator=(const TCXProfileDescriptor&) = delete;
    ~TCXProfileDescriptor() override;

    /// Numbers, flags, OID number and mask 0; texts other than the name and print texts emptied;
    /// both extension lists freed. Name, print texts, extra edit entries and excluded attributes stay.
    void clear() override;
    /// subj (when not null), captions, name and number as given; life, warning, flags, OID number
    /// and excluded-attribute mask 0.
    void setDescription(const char* name, const char* capt, const char* g_capt, int id, const char* subj);
    /// Name from other, clear, then every field but print texts and excluded attributes (and their
    /// mask); the lists receive copies of other's entries.
    void copyFrom(const TCXProfileDescriptor& other);

    void initEditedExtLst(TCXMLNode* node);
    void initPresetExtLst(TCXMLNode* node);
    /// list.fromShortNames(subject template) when the template is not empty; true.
    bool intNameList(TCX509NameList& list);
    /// Copies of the preset (intExtList) or edited (intEditExtList) templates appended to list; true.
    bool intExtList(TCXExtList& list);
    bool intEditExtList(TCXExtList& list);

    /// folder joined with "nctx/<template>.pft" when the template is named and that file exists,
    /// else getDefTemplateFileName(folder).
    TCString getTemplateFileName(const char* folder) const;
    /// The profile OID (a dotted identifier, else false) into the preset profile-ID extension
    /// (unless pfNoAddPIDExt) and, with pfAddCertPolicy, into the certificate policies.
    bool setNewProfileObject(const TCString& oid);
    void addProfileIntoPolicy();
    /// The profile OID of the number, its object and setNewProfileObject. The object is found by the
    /// OID and made when unknown; the name and caption become its names where no other object holds
    /// them (they are labels only). False, with a journal line (0xC0D00001), when the OID is no
    /// identifier or the template cannot be added.
    bool initAdditionalExts();
    /// start: the start-certificate life; else the life, or the process default when it is 0.
    int getCertLifeDays(bool start) const;

    /// Frees the excluded attributes, then reads them and their mask from node.
    void initExcludedAttrDescriptors(TCXMLNode* node);
    void excludeExtentionAttributes(TX509v3ExtList& list);
    void excludeSubjectAttributes(TKvo509Name& name);
    /// Removes from names every name whose attribute descriptor's flag bits are all in the mask.
    void removeHiddenMissingAttrs(TCStringList* names);
    /// Appends to list the editable excluded attributes (a lock-password entry first when
    /// lockPassword), each bound to its attribute descriptor; returns the count.
    int intExcludedExtList(TCXEditsList& list, bool lockPassword);

    int number = 0;
    int lifeDays = 0;
    int changeWarnDays = 0;
    unsigned flags = 0;
    /// Comma-separated short names of the subject entries.
    TCString subjectTemplate;
    TCString caption;
    TCString genitiveCaption;
    TCXExtList editedExts;
    TCXExtList presetExts;
    TCString shortCaption;
    /// Dotted OID of the profile, set at registration.
    TCString profileOID;
    TCString templateName;
    /// System object number of the profile OID, set at registration.
    int profileNid = 0;
    TCString reqPropsEditors;
    TCString certPropsEditors;
    TCString uniqueFields;
    /// HTML put at the top and bottom of printed views (the system's own configuration).
    TCString printHeader;
    TCString printFooter;
    /// Edit entries copied by copyFrom; not filled here.
    TCXEditsList extraEdits;
    /// Comma-separated names of the object attributes the user identifier is made of.
    TCString uidMask;
    int startLifeDays = 0;
    TCExcludedAttrList excludedAttrs;
    /// Union of the attribute-descriptor flags named in the excluded lists.
    uint64_t excludedMask = 0;
};

/// Folder joined with "nctx/kvo509Template.pft".
PKICORE_API TCString getDefTemplateFileName(const char* folder);

/// The registered profile whose OID text equals id exactly; null when none. Not owned.
PKICORE_API TCXProfileDescriptor* getXProfileStr(const TCString& id);
