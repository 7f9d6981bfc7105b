// Lists of owned strings: splitting and joining texts, name=value lines and text files.
#pragma once

#include <baselib/TCNSCollection.h>
#include <baselib/TCString.h>
#include <baselib/export.h>

#include <cstdio>

/// A list owning its strings (heap TCString objects or objects of a derived class). remove and
/// atRemove hand an element over to the caller; everything else that drops an element destroys
/// it. Index errors throw TCArraysLimitException. Not locked.
class BASELIB_API TCStringList
{
public:
    /// Empty; room for 32, growing by 64.
    TCStringList();
    TCStringList(int limit, int delta);
    /// Keeps the elements in c (in, not null; the list owns it and sets its free callback).
    explicit TCStringList(TCNSCollection* c);
    /// Deep copy into a plain list: each element copied into a new element made by this class's
    /// createString, in other's order. Lists whose elements are of a derived class or kept sorted
    /// refuse the copy.
    TCStringList(const TCStringList& other);
    /// The parts of text between delimiters (see assignText).
    TCStringList(const TCString& text, char delimiter);
    TCStringList(const TCString& text, const char* delimiters);
    /// Destroys every element, then the collection.
    virtual ~TCStringList();
    TCStringList& operator=(const TCStringList&) = delete;

    /// A new empty element (caller owns until it is inserted); derived lists make their own class.
    virtual TCString* createString();
    /// The first element equal to text (ignoring case under the case rules of code page 1251 when
    /// ignoreCase), or null.
    virtual TCString* find(const TCString& text, bool ignoreCase = false);
    /// The first element after from that is equal to text; null when from is not an element.
    virtual TCString* findNext(TCString* from, const TCString& text, bool ignoreCase = false);
    /// Null when from is not an element; otherwise the first element of the list that begins with text.
    virtual TCString* findContainedSubString(TCString* from, const TCString& text, bool ignoreCase = false);

    /// Makes c the list's collection (the list owns it and destroys the old one). With moveItems,
    /// the elements move into c with c's insert (a sorted c sorts them); otherwise they are
    /// destroyed. c takes the old free callback when it has none.
    TCNSCollection* newList(TCNSCollection* c, bool moveItems);

    int count() const;
    TCNSCollection* items() const { return items_; }
    void setOnFreeItem(TFreeItemFunc fn);
    TCString* at(int i) const;
    /// Appends empty elements until element i exists, then returns it.
    TCString& operator[](unsigned i);
    /// Element i, or the text "!!!Invalid Index!!!" when there is none.
    const TCString& operator[](unsigned i) const;
    /// Appends empty elements until the count is at least n.
    void newCount(unsigned n);
    /// A new element with the text, inserted with the collection's insert; returns it.
    TCString* add(const TCString& text);
    /// As add; a null text leaves the element empty.
    TCString* add(const char* text);
    /// Takes ownership of s and inserts it with the collection's insert; returns its index.
    int insert(TCString* s);
    /// Takes ownership of s and inserts it at i (a sorted list relies on the caller's order).
    void atInsert(TCString* s, int i);
    int indexOf(TCString* s) const;
    /// The object word of element i.
    void* objectAt(int i) const;
    int remove(TCString* s);
    void atRemove(int i);
    void free(TCString* s);
    void atFree(int i);
    void freeAll();

    /// Every element followed by the separator, the last one too.
    TCString join(const TCString& separator) const;
    /// Every element followed by the delimiter (none for a NUL delimiter).
    TCString oneLine(char delimiter) const;
    TCString fastText(char delimiter) const;
    /// Writes fastText(delimiter) to the standard output (as UTF-8).
    void stdPrint(char delimiter) const;
    /// The elements after i (from i when inclusive) joined by the delimiter without doubling it
    /// and without a trailing one; empty when i is outside the list.
    TCString textAfter(int i, bool inclusive, char delimiter) const;
    /// The elements before i (i itself included when inclusive is false), joined as textAfter;
    /// all of them when i is at or beyond the end; empty for a negative i.
    TCString textBefore(int i, bool inclusive, char delimiter) const;
    /// Sum of the element lengths.
    unsigned strLen() const;
    /// Replaces element i by its first pos characters and the rest.
    void splitLine(int i, int pos);
    void splitLine(TCString* s, int pos);
    /// Appends the parts of text between delimiters; a delimiter preceded by a backslash is passed
    /// over once. The text after the last delimiter is always a part; an empty text adds nothing.
    void assignText(const TCString& text, char delimiter);
    /// Appends the parts of text; each part ends at the first character of the set, tried in the
    /// set's order, that occurs after its start. An empty text adds one empty part.
    void assignText(const TCString& text, const char* delimiters);
    /// Appends a hexadecimal dump, perLine items of width bytes per element, each element led by
    /// its byte offset (" %04X\t") when offsets. Returns the new count.
    int assignBuffer(const void* data, unsigned n, TBinImportAs width, int perLine, const char* prefix,
                     bool lowerCase, bool offsets);
    /// Destroys the elements and copies other's.
    void assignFrom(const TCStringList& other);
    /// Appends copies of other's elements; returns other's count.
    int appendFrom(const TCStringList& other);
    int compareLists(const TCStringList& other) const;
    /// Count difference when the counts differ, else the first non-zero element comparison.
    int compare(const TCStringList& other, bool ignoreCase) const;

    /// The trimmed text before / after the first '=' of element i; empty beyond the list.
    TCString name(int i) const;
    TCString value(int i) const;
    /// The value of the first element whose name equals name byte-wise; empty when none.
    TCString valueOf(const char* name) const;
    /// Trims every element and destroys the empty ones; returns the count.
    int removeEmptyLines();

    /// Writes one element per line ("\n"), replacing the file whole or not at all: a failed save
    /// leaves the old file as it was. Returns the count, 0 when the text could not be written,
    /// -1 when the file cannot be created.
    int saveToFile(const char* path) const;
    /// Appends one element per line ("\n" or "\r\n" ends a line; a last line without one is
    /// kept); returns the number of elements added, -1 when the file cannot be opened (anything but a
    /// regular file is refused at once).
    int appendFromFile(const char* path);
    /// As appendFromFile after destroying the elements (which stay when the file cannot be opened).
    int loadFromFile(const char* path);

    /// Writes the stream form: "LSCT", the count (32-bit little-endian), then per element "RTST" and its
    /// string record. True when every element was written, false at the first failed write.
    bool writeToStream(TCBaseIOStream* s) const;
    /// Reads the stream form and appends its elements: true when all were read; false when the first
    /// tag is not "LSCT", the count cannot be read, or an element's tag or record is wrong or short
    /// (the elements read before stay; the failing one is not added).
    bool appendFromStream(TCBaseIOStream* s);
    /// appendFromStream after destroying the elements.
    bool readFromStream(TCBaseIOStream* s);

protected:
    TCString* copyOf(const TCString& s);

private:
    int appendLines(std::FILE* f);

    TCNSCollection* items_;
};

/// The text split at commas (a comma after a backslash does not split), each part trimmed of
/// blanks and tabs, joined again with single commas.
BASELIB_API TCString prettyDN(const TCString& dn);
/// Reads the file's lines into text, each followed by '\n'; false when it cannot be opened.
BASELIB_API bool loadStr(TCString& text, const TCString& path);
