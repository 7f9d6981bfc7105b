// The extension templates of one profile or request, and the process-wide list of registered
// extension formats that says how the system's own extensions are shown.
#pragma once

#include <pkicore/export.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>

class TCXMLNode;
class TX509v3ExtList;
class x509v3ext;

/// An owning list of extension templates. Not locked.
class PKICORE_API TCXExtList : public TCX509EntryList
{
public:
    TCXExtList();
    TCXExtList(const TCXExtList&) = delete;
    TCXExtList& operator=(const TCXExtList&) = delete;
    ~TCXExtList() override;

    /// A new TCX509ExtEntry(text), not added (caller owns).
    TCXEditsEntry* newEntry(const char* text) override;
    /// A new template that reads line (TCX509ExtEntry::parse): appended and returned when the line
    /// reads, else destroyed and null returned.
    TCXEditsEntry* addEntry(const char* line) override;
    using TCX509EntryList::addEntry;
    /// Moves every template of other, first to last, to the end of this list, leaving other empty.
    /// Of two templates of one name (case-sensitive) the incoming one replaces the existing one
    /// when replace is set, else it is freed.
    virtual void moveFrom(TCXExtList* other, bool replace);

    TCX509ExtEntry* at(int i) const;
    /// The template of exactly that name, or null (also for an entry of another class).
    TCX509ExtEntry* findEntry(const TCString& name) const;
    /// Every trimmed non-empty line of text (split at line feeds and backslashes) through addEntry.
    bool parse(const char* text);
    /// The first template of nid takes the critical flag and the values of text; false when the
    /// list has no template of that NID.
    bool setValueTo(int nid, bool critical, const char* text);
    /// Fills every template whose NID has an extension in exts; how many were filled.
    int getExtValues(TX509v3ExtList* exts);
};

/// The registered extension formats (null after setRegisteredExtList(nullptr)). Not owned.
PKICORE_API TCXExtList* getRegisteredExtList();
/// Replaces the registered-format pointer without freeing the previous list; returns the previous.
PKICORE_API TCXExtList* setRegisteredExtList(TCXExtList* list);
/// Parses format lines and moves them into the registered list, replacing formats of the same
/// name; nothing without a registered list.
PKICORE_API void registerExtensionFormat(const char* text);
/// The text view of an extension by the registered format of its NID, or a hexadecimal dump when
/// no format has it. False when ext holds no extension or no format is registered (no list, or an
/// empty one).
PKICORE_API bool getExtensionTextView(const x509v3ext* ext, TCString& out);
