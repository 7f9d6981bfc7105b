// XML parsers over expat: the event-driven base parser over texts, line lists and files, and the
// node parser that builds a TCXMLNode tree with include and substitution directives and "$" macros.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/export.h>
#include <pkicore/objects/xml/TCXMLNode.h>

struct XML_ParserStruct;

/// The number of non-null entries of an expat attribute array (name, value, ..., null).
PKICORE_API int attrsCount(const char** attributes);
/// The value of the first attribute named name ignoring case (null name: "val"), or null.
PKICORE_API const char* getStringValue(const char** attributes, const char* name);
/// That value read with atol; 0 when absent.
PKICORE_API long getIntValue(const char** attributes, const char* name);

/// Drives expat over a text, a list of lines or a file and turns its events into virtual calls.
/// Status results: 0, 0xC0800002 (file), 0xC0800026 (parser cannot start), 0xC0800049 (XML).
/// Nothing outside the document is ever fetched: external entities are not resolved.
class PKICORE_API TCXMLBaseParser
{
public:
    /// filter: the one element to process (null or empty: everything).
    explicit TCXMLBaseParser(const char* filter = nullptr);
    virtual ~TCXMLBaseParser();
    TCXMLBaseParser(const TCXMLBaseParser&) = delete;
    TCXMLBaseParser& operator=(const TCXMLBaseParser&) = delete;

    /// Frees the expat parser; depth, error, line, column 0; flags false; tag line empty.
    virtual void clear();
    virtual void onStartTag(const char* name, const char** attributes);
    virtual void onEndTag(const char* name);
    virtual void onCharData(const char* text, int length);
    virtual void doCharData(const char* text, int length);
    virtual void doStartTag(const char* name, const char** attributes);
    virtual void doEndTag(const char* name);
    virtual void onData(const char* text, int length);
    /// Feeds each line, followed by a line break, to expat; stops after a line that sets done.
    /// Returns 0 or expat's error code (journalled with 0xC0800049); a line holding a NUL byte is
    /// no XML: expat's invalid-token error at the NUL's place, and no line is parsed.
    virtual int doParse(TCStringList* lines);
    /// Parses the code page 1251 text (all its length bytes); 0, 0xC0800026 or 0xC0800049. A text
    /// holding a NUL byte is no XML: refused whole (0xC0800049, expat's invalid-token error at the
    /// NUL's place), nothing parsed.
    virtual int doParse(TCString& text);
    /// Empties the parser and creates expat's parser; 0, or -1 when it cannot be created.
    virtual int initParser(unsigned char unused);
    virtual void toXML(TCStringList* out, bool append);
    /// Reads the file as code page 1251 text and parses all of it (a NUL byte refuses it as the
    /// text form does); 0xC0800002 when it cannot be read.
    virtual int load(const char* path);
    /// Writes toXML to path (null: the remembered file name); 0, or -1.
    virtual int save(const char* path);
    virtual bool validate();
    virtual bool parseLine(const char* name, const char** attributes);

    XML_ParserStruct* parser() const { return expat_.get(); }
    /// The error as text into buffer (size bytes, always terminated; nothing when size <= 0).
    char* getErrorText(char* buffer, int size) const;
    int getError() const { return error_; }
    int getLine() const { return line_; }
    int getColumn() const { return column_; }
    bool isChanged() const { return changed_; }
    bool isDone() const { return done_; }
    const TCString& getFileName() const { return fileName_; }
    const TCString& getTagLine() const { return tagLine_; }

protected:
    /// Stops the running expat parse (the running XML_Parse call then fails).
    void stopParser();
    /// Records line, column and code of expat's current error.
    void takeError();

    struct ExpatFree
    {
        void operator()(XML_ParserStruct* p) const;
    };

    bool skipping_ = false;
    bool changed_ = false;
    int error_ = 0;
    int column_ = 0;
    int line_ = 0;
    const char* encoding_ = "utf-8";
    TCString filter_;
    TCString tagLine_;
    TCString fileName_;
    bool done_ = false;
    int depth_ = 0;
    std::unique_ptr<XML_ParserStruct, ExpatFree> expat_;
};

/// Builds a TCXMLNode tree. Directives (elements named "__include", "__subst", an "__inherits"
/// attribute) and "$" macros from "__defines" are on unless turned off with setDirectives(false),
/// which documents from outside should use. A parse is bounded: 16 nested includes, no include
/// cycle, no copy of an element into itself or below itself, 1,000,000 elements, 1024 levels;
/// passing a bound journals 0xC0800026 and fails the load.
class PKICORE_API TCXMLNodeParser : public TCXMLBaseParser
{
public:
    /// chain: becomes this thread's current parser (the one macros are taken from) until destroyed.
    explicit TCXMLNodeParser(bool chain = true);
    ~TCXMLNodeParser() override;

    void clear() override;
    /// Collects the character data of one run; the run is trimmed and added to the current
    /// element when the next tag starts or ends.
    void onCharData(const char* text, int length) override;
    void doCharData(const char* text, int length) override;
    void doStartTag(const char* name, const char** attributes) override;
    void doEndTag(const char* name) override;
    void onData(const char* text, int length) override;
    /// As the base parse; a text without any element is refused too (expat's "no element found",
    /// journalled with 0xC0800049): 0xC0800049 from the text form, that code from the line form.
    int doParse(TCStringList* lines) override;
    int doParse(TCString& text) override;
    void toXML(TCStringList* out, bool append) override;
    int save(const char* path) override;
    bool parseLine(const char* name, const char** attributes) override;
    /// A new element for the tree (caller owns); derived parsers return their own class.
    virtual TCXMLNode* createNode(const char* name, const char** attributes);

    TCXMLNode* nodes() const { return root_; }
    TCXMLNode* rootPtr() const { return root_; }
    /// Replaces the root pointer without destroying the old tree (null hands it to the caller).
    void setRoot(TCXMLNode* root) { root_ = root; }
    TCXMLNode* currentNode() const { return current_; }
    TCXMLNode* getRoot(const char* name);
    TCXMLNode* createChild(TCXMLNode* parent, const char* name);

    /// The definition's text for "$path" when a "__defines" element holds it, else text. The path
    /// and the result are in the tree's form of names and text (UTF-8). A definition holding a
    /// character code page 1251 lacks is journalled (0xC0800049), stops the running parse and
    /// gives text unchanged.
    TCString getMacro(const char* text);
    TCString substMacro(const char* text);
    void setupMacros();
    bool substNode(const char* path);
    /// 0 ordinary element, 1 a file was included, -1 a directive was handled or failed.
    int substIncludes(const char* name, const char** attributes);

    bool verifyHesh(const char* path, const char* attribute);
    uint64_t calcXMLNodeHesh(const char* path, const char* attribute);
    bool addHesh(const char* path, const char* attribute);

    /// Turns directives and macros on (the default) or off for this parser's parses.
    void setDirectives(bool on) { directives_ = on; }
    bool directives() const { return directives_; }

    /// This thread's current parser, or null.
    static TCXMLNodeParser* current();
    /// Admits count more elements reaching down to deepestLevel against this parse's bounds;
    /// false, with one journal line and the parse stopped, when a bound would be passed.
    bool admit(uint32_t count, int deepestLevel);

private:
    int runParse(TCString* text, TCStringList* lines);
    TCXMLNodeParser* topParser();
    bool inIncludeChain(const TCString& fullPath);
    void flushText();

    TCXMLNode* root_ = nullptr;
    TCXMLNode* defines_ = nullptr;
    TCXMLNode* current_ = nullptr;
    TCXMLNodeParser* previous_ = nullptr;
    bool chained_ = false;
    bool directives_ = true;
    // Bounds of one parse: an included file's parser counts against the including one's.
    TCXMLNodeParser* parent_ = nullptr;
    int includeDepth_ = 0;
    int baseLevel_ = 0;
    uint32_t elements_ = 0;
    // Character data of the current run, trimmed and appended when the run ends: expat splits a
    // run at line breaks and references, and trimming each piece would lose blanks and line feeds
    // inside the text.
    std::string pendingText_;
};
