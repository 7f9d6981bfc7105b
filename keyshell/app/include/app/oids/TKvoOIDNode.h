// One object of the OID dictionary: an XML element named by the object's short name, with its long
// name, dotted identifier, value type and criticality as attributes, and its registration with the
// system's object table and extension formats.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <pkicore/objects/xml/TCXMLNode.h>

/// An element of the dictionary tree. Besides the attributes it keeps their values read
/// (readAttributes, the setters) and the system object number once registered. Every child it makes
/// is again a TKvoOIDNode.
class TKvoOIDNode : public TCXMLNode
{
public:
    TKvoOIDNode();
    /// in attributes: name, value, ..., null (null: none).
    TKvoOIDNode(const char* name, const char** attributes);
    /// The element and its subtree copied, with the values read and the object number.
    TKvoOIDNode(const TKvoOIDNode& other);
    TKvoOIDNode& operator=(const TKvoOIDNode&) = delete;
    ~TKvoOIDNode() override;

    /// A new TKvoOIDNode (caller owns).
    TCXMLNode* newObject(const char* name) override;
    /// A new deep copy, a TKvoOIDNode (caller owns).
    TCXMLNode* duplicate() override;

    /// Reads "ln" (system text, as the dictionary reads its file), "oid", "valtype" (missing:
    /// "none") and "critical" (missing: false) into the values kept; true when short name, long
    /// name and OID are all present.
    bool readAttributes();
    /// Registers the object: its identifier and names with the system's object table, then its
    /// extension format (oidExtensionFormat). True at once when already registered. False, with one
    /// journal line, when a value is missing, the short name is not one (isValidShortName), the long
    /// name is not one (isValidLongName), or the table refuses the object (an identifier that does
    /// not read, or an identifier or name that belongs to another object); the format is then left
    /// unregistered. With formats the new format is not registered but appended to it, followed
    /// by a line break, for one registration of many (registerExtensionFormat takes such a text).
    bool registerOidObject(TCString* formats = nullptr);

    /// The setters write the attribute and the value kept.
    void setOid(const char* oid);
    /// False, nothing changed, for a name that isValidShortName refuses.
    bool setShortName(const char* name);
    /// False, nothing changed, for a name that isValidLongName refuses.
    bool setLongName(const char* name);
    /// "Yes" or "No".
    void setCritical(bool critical);
    /// The type's name (xvtByType).
    void setValueType(TCEditsEntryType type);

    /// "!" when critical (else nothing), the short name, "?", the value type's name, "|", the long
    /// name and ":".
    TCString oidExtensionFormat() const;

    /// The element name.
    const TCString& shortName() const { return *this; }
    const TCString& longName() const { return longName_; }
    const TCString& oid() const { return oid_; }
    /// The system object number; 0 before registration.
    int nid() const { return nid_; }
    TCEditsEntryType valueType() const { return valueType_; }
    bool critical() const { return critical_; }

    /// A short name: an ASCII letter, then ASCII letters, digits, "_" and "-". Other characters
    /// would break the extension format ("!", "?", "|", ":") or the XML element name.
    static bool isValidShortName(const char* name);
    /// A long name: any text without "\\", a line break, ":", "," or "=". The format list splits its
    /// entries at "\\" and line breaks, an entry's head ends at ":" before its parameters, which
    /// "," separates, and "=" in the head starts the entry's preset value: such a name would cut
    /// the entry, add formats of other extensions or fill in a value nobody entered.
    static bool isValidLongName(const char* name);

private:
    TCString longName_;
    TCString oid_;
    int nid_ = 0;
    TCEditsEntryType valueType_ = xvtNone;
    bool critical_ = false;
};
