// The JSON reader: strict tokenising with parent links, the tree of string nodes built from the
// tokens, and the typed getters over backslash paths.
#include <pkicore/keys/TCJSParser.h>

#include <baselib/TCArraysLimitException.h>
#include <baselib/text_replace.h>

#include <cstring>

namespace {

// Offsets are signed 32-bit: a text that long cannot be addressed by its tokens.
constexpr unsigned int kMaxText = 0x7FFFFFFFu;

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

TCString tokenText(const TCJSNToken* token, const char* text)
{
    TCString s;
    // The end is exclusive: start 2 and end 5 give three characters. A container still open has
    // end -1 and is not copied.
    if (token->start >= 0 && token->end >= token->start) {
        s.setString(text + token->start, static_cast<unsigned>(token->end - token->start));
    }
    return s;
}

} // namespace

// ---- tokeniser -----------------------------------------------------------------------------

TCJSNParser::TCJSNParser(int capacity) : TCCollection<TCJSNToken>(capacity > 0 ? capacity : 1, 64)
{
    init();
}

TCJSNParser::~TCJSNParser() = default;

// parse() continues from this state and does not reset it, so a new text needs init() first.
void TCJSNParser::init()
{
    pos = 0;
    toknext = 0;
    toksuper = -1;
    depth_ = 0;
    freeAll();
}

TCJSNToken* TCJSNParser::tokens(int index) const
{
    return at(index);
}

// Appends a token; toknext counts them, so toknext - 1 is the index of the newest. An end of -1
// marks a container still open, and size counts direct children as they arrive. The parent is left
// for link() to set.
TCJSNToken* TCJSNParser::jsn_alloc_token(TJSNType type, int start, int end)
{
    TCJSNToken* t = addItem();
    t->type = type;
    t->start = start;
    t->end = end;
    t->size = 0;
    ++toknext;
    return t;
}

// Records the current parent both as an index, which parse() climbs, and as a pointer, which
// initJSTree() follows. The index -1 with a null pointer means top level.
void TCJSNParser::link(TCJSNToken* token)
{
    token->parent = toksuper;
    token->parentToken = toksuper != -1 ? at(toksuper) : nullptr;
}

// Called with pos on the opening quote. The token leaves the quotes out: for "ab" at offset 0 it
// runs from 1 to 3, and pos stays on the closing quote, which the loop in parse() then steps over.
// Escapes are checked but kept as written. A failure puts pos back on the opening quote.
int TCJSNParser::parseString(const char* text, unsigned int length)
{
    const unsigned int start = pos;
    ++pos;
    for (; pos < length; ++pos) {
        const char c = text[pos];
        if (c == '"') {
            TCJSNToken* t = jsn_alloc_token(jsnString, static_cast<int>(start + 1), static_cast<int>(pos));
            link(t);
            return 0;
        }
        // Stepping over the escaped character keeps \" from ending the string. A backslash as the
        // last character falls through and ends as kIncomplete.
        if (c == '\\' && pos + 1 < length) {
            ++pos;
            switch (text[pos]) {
            case '"':
            case '/':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                ++pos;
                for (int i = 0; i < 4 && pos < length; ++i, ++pos) {
                    if (!isHex(text[pos])) {
                        pos = start;
                        return kInvalid;
                    }
                }
                // The digit loop stops one past the last digit and the outer loop advances again,
                // so without this step the next character, perhaps the closing quote, would be
                // skipped. If the text ends among the digits, the outer loop ends too and the
                // result is kIncomplete.
                --pos;
                break;
            default:
                pos = start;
                return kInvalid;
            }
        }
    }
    pos = start;
    return kIncomplete;
}

// A primitive runs up to a blank, comma or closing bracket, which is not part of it: "12," at
// offset 0 gives start 0 and end 2.
int TCJSNParser::parsePrimitive(const char* text, unsigned int length)
{
    const unsigned int start = pos;
    for (; pos < length; ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '\t' || c == '\r' || c == '\n' || c == ' ' || c == ',' || c == ']' || c == '}') {
            TCJSNToken* t = jsn_alloc_token(jsnPrimitive, static_cast<int>(start), static_cast<int>(pos));
            link(t);
            // Steps back to the last character so that the loop in parse() lands on the delimiter
            // itself; a closing bracket skipped here would leave its container open.
            --pos;
            return 0;
        }
        if (c < 0x20 || c >= 0x7F) {
            pos = start;
            return kInvalid;
        }
    }
    // Without a delimiter the value might go on past the end of the text, so it is not accepted
    // yet.
    pos = start;
    return kIncomplete;
}

// Returns the number of tokens, or a negative code. Strings, primitives and containers each raise
// the size of their parent token; that count later tells a key from a plain string.
int TCJSNParser::parse(const char* text, unsigned int length)
{
    if (text == nullptr) {
        return kInvalid;
    }
    // Offsets must fit the tokens' signed fields: a text that long is refused before it is read.
    // The text ends at its first zero byte.
    if (length > kMaxText) {
        return kInvalid;
    }
    // A length of 0 means the text is ended by its zero byte. The search goes one past the limit
    // so that a text of exactly kMaxText characters can be told from a longer one.
    const size_t n = strnlen(text, length == 0 ? size_t{kMaxText} + 1 : length);
    if (n > kMaxText) {
        return kInvalid;
    }
    length_ = static_cast<unsigned int>(n);
    const unsigned int len = length_;
    for (; pos < len; ++pos) {
        const char c = text[pos];
        switch (c) {
        case '{':
        case '[': {
            // depth_ counts the containers open now. The test comes before the allocation, so a
            // refused bracket adds no token.
            if (depth_ >= kMaxDepth) {
                return kInvalid;
            }
            TCJSNToken* t = jsn_alloc_token(c == '{' ? jsnObject : jsnArray, static_cast<int>(pos), -1);
            if (toksuper != -1) {
                at(toksuper)->size++;
            }
            // Must come before toksuper moves to the new token, or the container would become its
            // own parent.
            link(t);
            toksuper = toknext - 1;
            ++depth_;
            break;
        }
        case '}':
        case ']': {
            const TJSNType type = c == '}' ? jsnObject : jsnArray;
            if (toknext < 1) {
                return kInvalid;
            }
            // Climbs from the newest token to the nearest container still open. In {"a":1} the
            // bracket at offset 6 goes from the primitive to the key to the object, sets its end
            // to 7 and returns toksuper to -1. A bracket of the other kind, as in [}, is invalid.
            TCJSNToken* t = at(toknext - 1);
            for (;;) {
                if (t->start != -1 && t->end == -1) {
                    if (t->type != type) {
                        return kInvalid;
                    }
                    t->end = static_cast<int>(pos + 1);
                    toksuper = t->parent;
                    --depth_;
                    break;
                }
                if (t->parent == -1) {
                    break;
                }
                t = at(t->parent);
            }
            break;
        }
        case '"': {
            // A string needs an enclosing object or array.
            if (toksuper == -1) {
                return kInvalid;
            }
            const int r = parseString(text, len);
            if (r < 0) {
                return r;
            }
            at(toksuper)->size++;
            break;
        }
        case '\t':
        case '\r':
        case '\n':
        case ' ':
            break;
        case ':':
            // The newest token is the key just read; making it the parent attaches the following
            // value to it and raises its size to 1.
            toksuper = toknext - 1;
            break;
        case ',':
            if (toksuper != -1 && at(toksuper)->type != jsnArray && at(toksuper)->type != jsnObject) {
                // Leaves the key and returns to its container. In {"a":1,"b":2} the parent goes
                // from token 1 back to token 0; otherwise "b" would be attached to "a".
                toksuper = at(toksuper)->parent;
            }
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
        case 't':
        case 'f':
        case 'n': {
            // A primitive needs an enclosing value place: not the top, not a key's place.
            if (toksuper == -1) {
                return kInvalid;
            }
            const TCJSNToken* super = at(toksuper);
            // Inside an object only a key may come next, and a key whose size is no longer 0
            // already has its value.
            if (super->type == jsnObject || (super->type == jsnString && super->size != 0)) {
                return kInvalid;
            }
            const int r = parsePrimitive(text, len);
            if (r < 0) {
                return r;
            }
            at(toksuper)->size++;
            break;
        }
        default:
            return kInvalid;
        }
    }
    // A container without its closing bracket means the text stopped early.
    for (int i = toknext - 1; i >= 0; --i) {
        const TCJSNToken* t = at(i);
        if (t->start != -1 && t->end == -1) {
            return kIncomplete;
        }
    }
    return toknext;
}

// ---- nodes ---------------------------------------------------------------------------------

TCJSNode::TCJSNode() : TCNSStringNode("") {}

TCJSNode::TCJSNode(TCJSNToken* token, const char* text) : TCNSStringNode("")
{
    init(token, text);
}

TCJSNode::~TCJSNode() = default;

void TCJSNode::init(TCJSNToken* token, const char* text)
{
    TCString::assign(tokenText(token, text));
    type_ = token->type;
    valueType_ = token->type;
    // Children are counted during parsing, so a string with a size above 0 is a key. Only type_
    // changes; valueType_ keeps the token's type until setValue() replaces it.
    if (token->type == jsnString && token->size > 0) {
        type_ = jsnKey;
    }
    // Lets initJSTree() find this node when it reaches the token's children.
    token->node = this;
}

// Turns a key into the container that is its value, keeping the key's text as the name. Pointing
// the container token at this node makes its children land here.
void TCJSNode::changeType(TCJSNToken* token)
{
    type_ = token->type;
    token->node = this;
}

void TCJSNode::setValue(TCJSNToken* token, const char* text)
{
    // An array gains a child for each value; other nodes hold a single value, which is replaced.
    if (type_ == jsnArray) {
        auto* child = new TCJSNode(token, text);
        htm2chrStr(*child);
        insert(child);
        token->node = child;
        return;
    }
    value_ = tokenText(token, text);
    htm2chrStr(value_);
    valueType_ = token->type;
    token->node = this;
}

void TCJSNode::clearNode()
{
    clear();
    type_ = jsnUndefined;
    valueType_ = jsnUndefined;
    value_.clear();
}

TCJSNode* TCJSNode::at(int index) const
{
    return static_cast<TCJSNode*>(TCNSStringNode::at(index));
}

int TCJSNode::level() const
{
    int n = 0;
    for (const TCNSStringNode* o = owner(); o != nullptr; o = o->owner()) {
        ++n;
    }
    return n;
}

// Keys, objects and arrays use their own text as a name and keep the value apart. For the rest,
// such as array elements, the node's text is the value.
const TCString& TCJSNode::value() const
{
    if (type_ == jsnObject || type_ == jsnArray || type_ == jsnKey) {
        return value_;
    }
    return *this;
}

TCJSNode* TCJSNode::byPath(const char* path) const
{
    return path != nullptr ? static_cast<TCJSNode*>(findPathNode(path)) : nullptr;
}

// An empty path means this node. The default is used only when no node is found; a node with an
// empty value returns the empty text.
TCString TCJSNode::getStringValue(const char* path, const char* def) const
{
    if (path == nullptr || *path == '\0') {
        return value();
    }
    const TCJSNode* n = byPath(path);
    return n != nullptr ? n->value() : TCString(def);
}

namespace {

int readInt(const TCString& text, int def, int radix)
{
    // The getters pass an empty default, so a missing node and an empty value both end here with
    // the caller's default.
    if (text.isEmpty()) {
        return def;
    }
    TCString t(text);
    int v = def;
    return t.asInt(v, def, radix) ? v : def;
}

} // namespace

int TCJSNode::getIntValue(const char* path, int def) const
{
    return readInt(getStringValue(path, ""), def, 10);
}

int TCJSNode::getHexValue(const char* path, int def) const
{
    return readInt(getStringValue(path, ""), def, 16);
}

bool TCJSNode::getBoolValue(const char* path, bool def) const
{
    const TCString t = getStringValue(path, "").upper();
    if (t.isEmpty()) {
        return def;
    }
    // The default covers only empty text: other words, "1" among them, read as false.
    return t == "TRUE" || t == "T" || t == "Y" || t == "YES";
}

int TCJSNode::getValueType(const char* path) const
{
    if (path == nullptr || *path == '\0') {
        return valueType_;
    }
    const TCJSNode* n = byPath(path);
    return n != nullptr ? n->valueType_ : 0;
}

// Depth first, with this node tested before its children, so the outermost match on a branch wins.
// Array elements match by their value, which is their text.
TCJSNode* TCJSNode::firstThat(const char* name, bool ignoreCase)
{
    if (name == nullptr) {
        return nullptr;
    }
    if ((ignoreCase ? compareIC(name) : compare(name)) == 0) {
        return this;
    }
    for (int i = 0; i < nodesCount(); ++i) {
        TCJSNode* hit = at(i)->firstThat(name, ignoreCase);
        if (hit != nullptr) {
            return hit;
        }
    }
    return nullptr;
}

// ---- tree ----------------------------------------------------------------------------------

TCJSParser::TCJSParser(int capacity) : TCJSNParser(capacity) {}

TCJSParser::~TCJSParser()
{
    // The tokens point into the tree; drop them first.
    TCJSNParser::init();
}

void TCJSParser::init()
{
    badToken_ = nullptr;
    // Tokens point at nodes, so they are dropped before the nodes are cleared.
    TCJSNParser::init();
    root_.clearNode();
}

// Returns 0 once the tree is built, not the token count of the base.
int TCJSParser::parse(const char* text, unsigned int length)
{
    const int r = TCJSNParser::parse(text, length);
    if (r < 0) {
        return r;
    }
    return initJSTree(text);
}

// One pass in token order is enough, because a parent token is allocated before its children and
// so already has its node.
int TCJSParser::initJSTree(const char* text)
{
    if (toknext == 0) {
        return kIncomplete;
    }
    const auto inText = [this](const TCJSNToken* t) {
        return t->start >= 0 && t->end >= t->start && static_cast<unsigned>(t->end) <= textLength();
    };
    TCJSNToken* first = tokens(0);
    if (!inText(first)) {
        badToken_ = first;
        return kIncomplete;
    }
    root_.clearNode();
    root_.init(first, text);
    // init() stored the whole source of the container as the root's text. The qualified call
    // empties that text alone.
    root_.TCString::clear();
    for (int i = 1; i < toknext; ++i) {
        TCJSNToken* t = tokens(i);
        TCJSNToken* pt = t->parentToken;
        // A second top-level value has no parent token, so {} [] stops here with badToken_ on the
        // array.
        if (pt == nullptr || pt->node == nullptr || !inText(t)) {
            badToken_ = t;
            return kIncomplete;
        }
        TCJSNode* parent = pt->node;
        const bool container = t->type == jsnObject || t->type == jsnArray;
        // In {"a":{"b":1},"c":[2]} the keys a, b and c are inserted as nodes; the object then
        // turns a into an object and the array turns c into an array, 1 becomes the value of b,
        // and 2 goes through setValue() as a child of c.
        if (container && parent->type() == jsnKey) {
            parent->changeType(t);
        } else if ((t->type == jsnString && t->size > 0) || (container && t->size > 0)) {
            parent->insert(new TCJSNode(t, text));
        } else {
            parent->setValue(t, text);
        }
    }
    return 0;
}
