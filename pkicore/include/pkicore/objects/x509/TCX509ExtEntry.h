// Extension templates: one X.509 v3 extension described by its short name, critical flag and
// either a value of its own or a list of parameters; built into an extension through the crypto
// library's configuration method or by encoding the value by its type, and read back from one.
#pragma once

#include <pkicore/export.h>
#include <pkicore/objects/x509/TCX509Entry.h>

class TCXMLNode;
class x509v3ext;

/// One parameter of a composite extension; its caption defaults to its name and is its long name.
class PKICORE_API TCX509ExtPrameter : public TCX509Entry
{
public:
    TCX509ExtPrameter();
    /// The object's short name, its NID and the string type.
    explicit TCX509ExtPrameter(int nid);
    /// setName(text); an empty caption then becomes the name.
    explicit TCX509ExtPrameter(const char* text);
    TCX509ExtPrameter(const TCX509ExtPrameter& other);
    ~TCX509ExtPrameter() override;

    /// The caption (the name when no caption is set).
    TCString longName() override;
    TCXEditsEntry* newEntry() override;
};

/// An extension template: name = the extension's short name, NID from it, critical flag, value and
/// value type; its owned parameter list is its sub-entry list. Simple when it has no parameters.
/// Not locked.
class PKICORE_API TCX509ExtEntry : public TCX509Entry
{
public:
    /// Largest configuration text of one extension's value the builders hand to the crypto library.
    static constexpr unsigned kMaxHeadText = 1023;

    TCX509ExtEntry();
    /// TCX509Entry(text) with an empty parameter list; the text is not split at ":".
    explicit TCX509ExtEntry(const char* text);
    /// The entry's own fields and copies of the other's parameters.
    TCX509ExtEntry(const TCX509ExtEntry& other);
    ~TCX509ExtEntry() override;

    /// Empties the name and frees all parameters.
    void clear() override;
    /// None for a composite template, else the template's value type.
    TCEditsEntryType getValueType() override;
    TCXEditsEntry* newEntry() override;
    TCXEditsList* newSubEntries() override;
    /// The entry read as TCX509Entry::fromXML; when no parameter came from child elements, the
    /// parameter list's own reading of the element is the result.
    bool fromXML(TCXMLNode* node) override;

    /// Appends a TCX509ExtPrameter copy of each of other's parameters.
    void copySubEntries(const TCX509ExtEntry& other);
    TCX509Entry* at(int i) const;
    int paramCount() const;
    /// The crypto library has an extension method for the template's NID.
    bool haseMethod() const;

    /// Reads "[!]name[?type][|caption][=value]:param, param, ...": "!" marks the extension critical,
    /// the part before the first ":" (at most 1023 characters) is the template's own entry text,
    /// every trimmed non-empty comma-separated item after it becomes a parameter (appended). False,
    /// nothing else read, for a line without ":".
    bool parse(const char* line);
    /// The parameter of exactly that name, else the first whose long name equals it ignoring case.
    TCX509Entry* byName(const char* name);

    /// The configuration value text: "critical," for a critical template, then the value (simple
    /// and set templates) or "name:value" of every parameter with both, joined by ", ".
    TCString paramString();
    /// A new extension built from the template (caller owns), or null: through the crypto
    /// library's configuration method when it knows the extension, else by value type for a simple
    /// template. A value holding a line break or another control character builds nothing, nor
    /// does a composite template whose parameter name or value holds a comma (it would read as
    /// further items of the configuration list).
    x509v3ext* createV3Ext();
    /// The subject alternative name from the parameters: e-mail, URI, DNS, RID, IP and other names
    /// directly, every other parameter as an attribute of one directory name. Null on failure.
    x509v3ext* createSubjectAltNameV3Ext();
    /// The extension whose value is the DER of the template's value by its type (str, bool, int,
    /// date and time, bin, binFile); null for another type or a value that does not read.
    x509v3ext* createSimpleExt();

    /// Fills values from an extension's text view; true when every parameter found its value.
    bool parseExtValue(const TCString& text);
    /// A simple template of an extension the crypto library has no method for: its value is
    /// encoded by its value type (createSimpleExt).
    bool takesOwnValue();
    /// Critical flag and values from an existing extension. A template of its own value
    /// (takesOwnValue) reads the value from the extension's bytes by its type (a binary-file
    /// template becomes a binary one holding the bytes) and answers true only when it builds the
    /// same value bytes again; otherwise its value and type stay as they were and the answer is
    /// false. Any other template reads the extension's text view: parseExtValue's result.
    bool getValueFromExt(x509v3ext* ext);
    /// The text view of an extension by this template's value type; false when the type has none
    /// or the value is not of the type's encoding.
    bool getExtensionTextView(const x509v3ext* ext, TCString& out);
};

/// Value type of an extension by NID and by short name: str for every extension.
PKICORE_API TCEditsEntryType valueTypeByNID(int nid);
PKICORE_API TCEditsEntryType valueTypeBy_SN(const char* sn, bool lookup);
/// The long name of the object with that short name; the text itself when the name is unknown.
PKICORE_API TCString OBJ_sn2ln(const char* sn);
