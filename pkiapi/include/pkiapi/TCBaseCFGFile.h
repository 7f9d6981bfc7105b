// Configuration read and written by section and key: texts, unsigned decimal numbers, binary
// structures and string lists stored as a count plus numbered keys.
#pragma once

#include <pkiapi/export.h>

class TCString;
class TCStringList;

/// The abstract configuration file. Every operation of this base answers false (or nothing) except
/// the string-list pair, which works through the other operations, and setSection, which accepts
/// any name. Texts are code page 1251. Objects are not destroyed through this base.
class PKIAPI_API TCBaseCFGFile
{
public:
    TCBaseCFGFile() = default;

    /// Writes value as the unsigned decimal text of its 32 bits.
    virtual bool writeInt(const char* key, int value);
    /// Reads an unsigned decimal value into *value; *value = def and false when it cannot be read.
    virtual bool readUInt(const char* key, unsigned* value, unsigned def);
    /// Reads size bytes stored with writeStruct into buf (out).
    virtual bool readStruct(const char* key, void* buf, unsigned size);
    virtual bool writeStruct(const char* key, const void* buf, unsigned size);
    /// Reads the text of key into buf (out, size bytes with the NUL, cut to fit); def when the key
    /// is missing. True when the text delivered is not empty.
    virtual bool readString(const char* key, char* buf, unsigned size, const char* def);
    virtual bool writeString(const char* key, const char* text);
    /// Appends the items of the list called name ("<name>_count", then "<name>_00", "<name>_01",
    /// ...) to list (in/out); stops with false at the first missing or empty item, keeping the
    /// items read before it.
    virtual bool readStringList(const char* name, TCStringList& list);
    /// Writes the count, then every item in order; false at the first failed write.
    virtual bool writeStringList(const char* name, const TCStringList& list);
    /// Whether the current section holds at least one key.
    virtual bool hasKeys();
    virtual bool isOpen();
    virtual void close();
    /// Makes name the current section.
    virtual bool setSection(const char* name);
    /// The current section.
    virtual TCString section();

protected:
    ~TCBaseCFGFile() = default;
    TCBaseCFGFile(const TCBaseCFGFile&) = default;
    TCBaseCFGFile& operator=(const TCBaseCFGFile&) = default;
};
