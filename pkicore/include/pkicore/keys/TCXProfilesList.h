// The process-wide profile registry: profiles by name and number, the default profile, the
// profiles offered for new keys, the process defaults, and the reading of profile elements.
#pragma once

#include <baselib/TCCollection.h>
#include <baselib/TCSortedStringList.h>
#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>

class TCXMLNode;

/// The profiles by name (ignoring case), owned, with the default profile (number 0). Registering a
/// number, or a name, that is registered frees the earlier profile; a freed profile leaves the
/// new-keys list and the default pointer. Not locked.
class PKICORE_API TCXProfilesList : public TTCSortedStringList<TCXProfileDescriptor>
{
public:
    /// newKeys: the list of profiles offered for new keys that this registry's profiles leave
    /// when freed (null: none).
    explicit TCXProfilesList(TCCollection<TCXProfileDescriptor>* newKeys = nullptr);
    TCXProfilesList(const TCXProfilesList&) = delete;
    TCXProfilesList& operator=(const TCXProfilesList&) = delete;
    ~TCXProfilesList() override;

    TCXProfileDescriptor* findProfile(const char* name);
    /// 0: the default profile; else the first profile of that number; null when none.
    TCXProfileDescriptor* getXProfile(int id);
    /// Takes p over (see the class note): its initAdditionalExts, then number 0 makes it the
    /// default. False when p is null, or when its profile object or profile-ID template cannot be
    /// made: p is then freed (a journal line says why) and the registry stays as it was.
    bool registerXProfile(TCXProfileDescriptor* p);
    /// Frees the profile of that number, if any.
    void unRegisterXProfile(int id);
    /// Frees every profile.
    void releaseAll();
    TCXProfileDescriptor* defaultProfile() const { return default_; }

private:
    void drop(TCXProfileDescriptor* p);
    TCCollection<TCXProfileDescriptor>* newKeys_;
    TCXProfileDescriptor* default_ = nullptr;
};

/// Reads a profile element into p (which the caller then registers); false with a journal line
/// (0xC0D00001) when the caption, the number, "presetExts" or "editedExts" is missing.
PKICORE_API bool initProfile(TCXMLNode* node, TCXProfileDescriptor* p);
/// The "Header" and "Footer" children of node (UTF-8, "[" and "]" turned into "<" and ">") become
/// p's print texts; a missing child leaves its text.
PKICORE_API void initProfilePrintHeaderFooter(TCXMLNode* node, TCXProfileDescriptor* p);
/// For every registered profile the child of node named like it, else "default", feeds
/// initProfilePrintHeaderFooter.
PKICORE_API void initXMLProfilePrints(TCXMLNode* node);

/// The process-wide registry.
PKICORE_API TCXProfilesList* getDefPFList();
/// The registry's registerXProfile: false when p was refused (and freed).
PKICORE_API bool registerXProfile(TCXProfileDescriptor* p);
PKICORE_API void unRegisterXProfile(int id);
/// Profile at index i in name order; null outside the list.
PKICORE_API TCXProfileDescriptor* getXProfileAt(int i);
PKICORE_API TCXProfileDescriptor* getXProfileInt(int id);
/// The profiles offered for new keys (owned by the registry).
PKICORE_API TCCollection<TCXProfileDescriptor>* newKeysItemList();
PKICORE_API bool isUsableProfile(int id);
/// Appends the registered profile of every comma-separated trimmed name; an unknown name is shown
/// through the debug display and skipped.
PKICORE_API void initNewKeysItemList(const char* names);
/// callback(user, profile) for every registered profile in name order until it returns false.
PKICORE_API void pfEnumerate(void* user, bool (*callback)(void* user, TCXProfileDescriptor*));
PKICORE_API void pfSetDefCertLifeDays(int days);
PKICORE_API int pfGetCertLifeDays(int id, bool start);
PKICORE_API int pfGetCertLifeDaysStr(const TCString& oid, bool start);
/// The profile's warning period when it exists and sets one, else 14.
PKICORE_API int pfGetChangeWarnDays(int id);
PKICORE_API TCString getProfileCaptionInt(int id);
PKICORE_API TCString getProfileCaption(const TCString& oid);
/// The subject template of the profile with that OID when all are not empty, else defNameEntries().
PKICORE_API const char* pfGetNameEntries(const TCString& oid);
/// The process-wide default subject template (256 characters).
PKICORE_API char* defNameEntries();
/// Empties the new-keys list (its items not freed) and frees every registered profile.
PKICORE_API void releaseProfileRegistries();
