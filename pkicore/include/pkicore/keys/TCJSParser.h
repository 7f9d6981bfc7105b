// A small JSON reader: a strict tokeniser into a flat table of tokens with parent links, and a
// tree of string nodes reached by backslash paths with typed getters.
#pragma once

#include <cstdint>

#include <baselib/TCCollection.h>
#include <baselib/TCNSStringNode.h>
#include <baselib/TCString.h>
#include <pkicore/export.h>

/// Token kinds; node kind 5 (jsnKey) is a string token that has a value: an object key.
enum TJSNType : int32_t {
    jsnUndefined = 0,
    jsnObject = 1,
    jsnArray = 2,
    jsnString = 3,
    jsnPrimitive = 4,
    jsnKey = 5,
};

class TCJSNode;

/// One token: offsets into the text (start after the opening quote of a string; end past the
/// last character, -1 while an object or array is open), the number of direct items, the
/// enclosing token and the tree node built for it.
struct PKICORE_API TCJSNToken
{
    TCJSNToken() = default;

    TJSNType type = jsnUndefined;
    int32_t start = -1;
    int32_t end = -1;
    int32_t size = 0;
    int32_t parent = -1;
    TCJSNToken* parentToken = nullptr;
    TCJSNode* node = nullptr;
};

/// The tokeniser (strict: keys are strings, primitives only where a value goes). The table grows
/// as needed. Not locked.
class PKICORE_API TCJSNParser : public TCCollection<TCJSNToken>
{
public:
    /// parse results.
    static constexpr int kInvalid = -2;
    static constexpr int kIncomplete = -3;
    /// Deepest nesting of objects and arrays accepted; deeper input is refused as invalid, so the
    /// tree built from the tokens stays shallow enough for its recursive walks.
    static constexpr int kMaxDepth = 512;

    explicit TCJSNParser(int capacity = 64);
    ~TCJSNParser() override;

    /// Position 0, no tokens.
    virtual void init();
    /// Tokenises text from the current position: length 0 reads up to the terminating zero, and a
    /// zero byte ends the text in any case. Returns the number of tokens, kInvalid (malformed
    /// input, a string or primitive at the top, nesting past kMaxDepth, a text of 2^31 bytes or
    /// more) or kIncomplete (the text ends inside a value). A second text needs init() first.
    virtual int parse(const char* text, unsigned int length);

    /// The token at index; throws TCArraysLimitException outside the table.
    TCJSNToken* tokens(int index) const;
    /// Appends a token of that kind and range with size 0.
    TCJSNToken* jsn_alloc_token(TJSNType type, int start, int end);

    unsigned int pos = 0;
    int toknext = 0;
    int toksuper = -1;

protected:
    /// Length of the text the last parse read.
    unsigned int textLength() const { return length_; }

private:
    int parseString(const char* text, unsigned int length);
    int parsePrimitive(const char* text, unsigned int length);
    void link(TCJSNToken* token);

    int depth_ = 0;
    unsigned int length_ = 0;
};

/// A tree node (the string is its name): the kind, the kind of token that gave its value, and
/// the value text.
class PKICORE_API TCJSNode : public TCNSStringNode
{
public:
    TCJSNode();
    /// init(token, text).
    TCJSNode(TCJSNToken* token, const char* text);
    ~TCJSNode() override;

    /// Name = the token's text; kind and value type = the token's kind (jsnKey for a string that
    /// has a value); the token's node becomes this node.
    void init(TCJSNToken* token, const char* text);
    /// Kind = the token's kind; the token's node becomes this node.
    void changeType(TCJSNToken* token);
    /// An array gets a new element child named by the token's text (entities &quot; &lt; &gt;
    /// decoded); any other node takes the decoded text as its value.
    void setValue(TCJSNToken* token, const char* text);

    const TCString& name() const { return *this; }
    int type() const { return type_; }
    bool isArray() const { return type_ == jsnArray; }
    /// Child at index; throws TCArraysLimitException outside the children.
    TCJSNode* at(int index) const;
    int level() const;
    /// Kinds object, array and key: the value text; other kinds: the name.
    const TCString& value() const;

    /// The node at a backslash path (a leading backslash starts at the root), or null.
    TCJSNode* byPath(const char* path) const;
    /// Empty path: this node's value(); else the value at the path, or def.
    TCString getStringValue(const char* path, const char* def) const;
    /// Decimal (hexadecimal) number at the path; def when the text is empty or no number.
    int getIntValue(const char* path, int def) const;
    int getHexValue(const char* path, int def) const;
    /// "TRUE", "T", "Y" or "YES" in any case: true; another non-empty text: false; empty: def.
    bool getBoolValue(const char* path, bool def) const;
    /// The value type of this node or of the node at the path; 0 when there is none.
    int getValueType(const char* path) const;
    /// This node when its name equals name, else the first match below, depth first; or null.
    TCJSNode* firstThat(const char* name, bool ignoreCase);

private:
    friend class TCJSParser;
    void clearNode();

    int32_t type_ = jsnUndefined;
    int32_t valueType_ = jsnUndefined;
    TCString value_;
};

/// The tokeniser and the tree built from its tokens.
class PKICORE_API TCJSParser : public TCJSNParser
{
public:
    explicit TCJSParser(int capacity = 64);
    ~TCJSParser() override;

    void init() override;
    /// Tokenises, then builds the tree: 0, a negative tokeniser result, or kIncomplete when there
    /// is no token or the tree cannot be built (badToken() tells where it stopped).
    int parse(const char* text, unsigned int length) override;

    TCJSNode* root() { return &root_; }
    TCJSNToken* badToken() const { return badToken_; }

private:
    int initJSTree(const char* text);

    TCJSNode root_;
    TCJSNToken* badToken_ = nullptr;
};
