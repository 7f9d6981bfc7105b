// X.509 distinguished name: subject and issuer names of certificates, requests and CRLs, with
// entry access by object number and short name, one-line and DN texts, a text file form and the
// equivalence test used to match issuers to subjects.
#pragma once

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/objects/asn1/TCASN1Base.h>

class TCX509NameList;

/// One owned X509_NAME, never null after construction. Object numbers are the system's (see
/// <pkicore/ossl/nids/kvo_objects.h>); texts are code page 1251. Not safe for concurrent use.
class PKICORE_API TKvo509Name : public TCASN1Base
{
public:
    /// A new empty name.
    TKvo509Name();
    /// A copy of name (an empty name for null).
    explicit TKvo509Name(const X509_NAME* name);
    TKvo509Name(const TKvo509Name& other);
    TKvo509Name& operator=(const TKvo509Name& other);
    ~TKvo509Name() override;

    /// Replaces the name by a copy of name (an empty name for null).
    void set(const X509_NAME* name);
    /// dup: a new copy the caller frees with X509_NAME_free; else the name itself (borrowed).
    X509_NAME* get(bool dup) const;
    /// Drops every entry.
    void clean();

    int _do_i2d(unsigned char* out) override;
    int derSize() const override;
    /// Decodes a DER Name; when that fails the name is left empty and in is returned.
    unsigned char* d2i(unsigned char* in, int len) override;
    /// Reads "short name=value" lines, every line of the file, and appends their entries. Blank
    /// lines are passed over. False, with the name unchanged, when a line has no "=" or names an
    /// unknown object, or an entry is refused.
    bool read_fp(std::FILE* f) override;
    /// One "short name=value\n" line per entry, in order; false when writing fails. A name with a
    /// value holding a line break or a carriage return is refused before anything is written (it
    /// would read back as another name), with 0xC0800033 in the journal.
    bool write_fp(std::FILE* f) const override;
    /// The text form into the file (a code page 1251 path); pem true writes nothing and gives
    /// false. The file is replaced whole or not at all: a failed or refused write leaves the old
    /// file as it was.
    bool write(const TCString& path, bool pem) override;

    int entryCount() const;
    bool empty() const { return entryCount() == 0; }
    /// Object number of entry i; 0 for an index outside the name.
    int nid(int i) const;
    /// Text of entry i: a BMPString as UTF-16, a UTF8String from UTF-8, other types byte for byte,
    /// converted to code page 1251. Empty for an index outside the name.
    TCString getEntry(int i) const;
    /// Text of the first entry with that object number; empty when none has it.
    TCString getEntryByNid(int nid) const;
    /// getEntryByNid of a name held elsewhere (in: name, may be null), read where it is held: no
    /// copy is made, so a certificate's own issuer name costs no decoding.
    static TCString entryByNid(const X509_NAME* name, int nid);
    TCString commonName() const;
    /// Object number of a short name, long name or dotted identifier; 0 when unknown.
    static int getNidByName(const TCString& text);
    TCString entryBySn(const TCString& text) const;
    /// Short name, long name and text of entry i.
    TCStringList entryList(int i) const;

    /// Appends an entry. A value with a character above 0x7F goes in as a UTF8String; otherwise
    /// as a PrintableString, or an IA5String when it holds characters outside that set, then
    /// emailAddress is always IA5String, commonName and challengePassword take T61String in place
    /// of IA5String, and unstructuredName takes IA5String. False for an empty value, an unknown
    /// object number or when the entry cannot be added.
    bool addEntryByNid(int nid, const TCString& value);
    /// addEntryByNid of a short name's number; false when the short name is unknown.
    bool addEntryByName(const TCString& sn, const TCString& value);
    /// Removes entry i; 1 when removed, 0 for an index outside the name.
    int delEntry(int i);
    /// Removes the first entry with the number: 1 when removed, 0 when the number names no object,
    /// -1 when no entry has it.
    int delEntryByNid(int nid);
    int delEntryBySN(const char* sn);

    /// "/sn=value" for every entry in order, values as code page texts (fromOneLine reads it back
    /// unless a value holds "/"). An entry whose object has no short name shows its identifier.
    TCString oneLine() const;
    /// "sn=value" for every entry in order, joined by ","; empty for an empty name.
    TCString asDn() const;
    /// The common name, else the organisation, else the organisational unit.
    TCString getCName() const;
    /// For each descriptor of list, in its order, the text of this name's entry with the
    /// descriptor's number, "-" when empty, appended to out with a line break. out is not cleared;
    /// a null list appends nothing. Returns out.
    TCString& getX509NameSubItems(TCString& out, TCX509NameList* list) const;
    /// The same with a template of short names ("CN,O,L": TCX509NameList(names)).
    TCString& getX509NameSubItems(TCString& out, const char* names) const;
    /// Replaces all entries by those of a one-line text; parts that do not start with a known short
    /// name and "=" add nothing.
    void fromOneLine(const TCString& text);

    /// The entries of the two names pair off one to one: each with an entry of the other of the
    /// same object number whose text matches ignoring case. Order and string types do not count; a
    /// name is always equivalent to itself.
    bool isEquivalent(const TKvo509Name& other) const;
    bool operator==(const TKvo509Name& other) const { return isEquivalent(other); }
    /// The names differ in their DER comparison (X509_NAME_cmp): not the negation of ==.
    bool operator!=(const TKvo509Name& other) const;

    /// Appends the HTML table of the entries whose numbers pass filter (all for null): one row a
    /// entry below 6 entries, else two columns. Entry texts are escaped. Returns out.
    TCString& getHtml(TCString& out, TCX509NameList* filter) const;
    /// Rows r = 0 .. rows-1 of entries r and rows + r; returns out.
    TCString& get2colsHtml(TCString& out, int rows, int count, TCX509NameList* filter) const;
    /// The two cells of entry i (nothing when the filter leaves it out; true either way); two empty
    /// cells and false when i is not below count.
    bool addTableEntry(TCString& out, int i, int count, TCX509NameList* filter, const char* indent) const;

private:
    /// The long name of entry i's object, else its dotted identifier.
    TCString entryLongName(int i) const;
    /// Whether every value can go into the text form and read back the same; journals the refusal.
    bool writableAsText() const;

    X509_NAME* name_;
};
