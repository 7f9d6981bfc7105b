// XML parsers over expat: event dispatch, texts, line lists and files, the node parser's tree with
// its directives, macros and per-parse bounds, and the thread's current parser.
#include <pkicore/objects/xml/TCXMLParser.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/xml/xml_node_mac.h>

#include <baselib/file_handles.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>

#include <expat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xml_impl.h"
#include "xml_pool.h"

namespace {

// The parser macros are taken from, and the one whose parse is running, per thread: parsers on
// other threads never see each other's definitions or bounds. Read for every attribute of a parse,
// so they sit in the initial thread storage block (three words), reached without a call.
__attribute__((tls_model("initial-exec"))) thread_local TCXMLNodeParser* t_current = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local TCXMLNodeParser* t_running = nullptr;
// The attribute array of the start tag being applied, checked against the code page.
__attribute__((tls_model("initial-exec"))) thread_local const char** t_checkedTag = nullptr;

constexpr int kErrorTextSize = 512;
// Code page bytes converted and handed to expat at a time.
constexpr unsigned kParseChunk = 32768;

bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

TCXMLBaseParser* self(void* user)
{
    return static_cast<TCXMLBaseParser*>(user);
}

// Exceptions never cross expat: a failure inside a handler stops the parse, which then fails.
void XMLCALL startHandler(void* user, const XML_Char* name, const XML_Char** attributes)
{
    try {
        self(user)->onStartTag(name, attributes);
    } catch (...) {
        XML_StopParser(self(user)->parser(), XML_FALSE);
    }
}

void XMLCALL endHandler(void* user, const XML_Char* name)
{
    try {
        self(user)->onEndTag(name);
    } catch (...) {
        XML_StopParser(self(user)->parser(), XML_FALSE);
    }
}

void XMLCALL charHandler(void* user, const XML_Char* text, int length)
{
    try {
        self(user)->onCharData(text, length);
    } catch (...) {
        XML_StopParser(self(user)->parser(), XML_FALSE);
    }
}

void XMLCALL defaultHandler(void* user, const XML_Char* text, int length)
{
    if (length == 1 && std::isspace(static_cast<unsigned char>(text[0])) != 0) {
        return;
    }
    try {
        self(user)->onData(text, length);
    } catch (...) {
        XML_StopParser(self(user)->parser(), XML_FALSE);
    }
}

// A NUL is no character of XML: a text holding one is refused, never read up to it. Finds the
// first among n bytes and its place as expat counts places (line from 1, column from 0).
bool findNul(const char* text, unsigned n, int& line, int& column)
{
    const void* nul = n != 0 ? std::memchr(text, '\0', n) : nullptr;
    if (nul == nullptr) {
        return false;
    }
    line = 1;
    column = 0;
    for (const char* p = text; p != nul; ++p) {
        if (*p == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return true;
}

// All n bytes as one text, a NUL among them, so the parse sees the whole file.
TCString wholeText(const char* bytes, unsigned n)
{
    TCString text;
    text.allocate(n, false);
    if (n != 0) {
        std::memcpy(text.bufferPtr(), bytes, n);
    }
    text.setLength(static_cast<int>(n));
    return text;
}

bool startsDirective(const char* name)
{
    return name != nullptr && name[0] == '_' && name[1] == '_';
}

} // namespace

// ---- attribute arrays ------------------------------------------------------------------------------

int attrsCount(const char** attributes)
{
    int n = 0;
    if (attributes != nullptr) {
        while (attributes[n] != nullptr) {
            ++n;
        }
    }
    return n;
}

const char* getStringValue(const char** attributes, const char* name)
{
    if (attributes == nullptr) {
        return nullptr;
    }
    const TCString wanted(name != nullptr ? name : "val");
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        if (wanted.compareIC(attributes[i]) == 0) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

long getIntValue(const char** attributes, const char* name)
{
    const char* v = getStringValue(attributes, name);
    return v != nullptr ? std::atol(v) : 0;
}

// ---- TCXMLBaseParser -----------------------------------------------------------------------------

void TCXMLBaseParser::ExpatFree::operator()(XML_ParserStruct* p) const
{
    XML_ParserFree(p);
}

TCXMLBaseParser::TCXMLBaseParser(const char* filter) : filter_(filter)
{
    TCXMLBaseParser::clear();
}

TCXMLBaseParser::~TCXMLBaseParser()
{
    TCXMLBaseParser::clear();
}

void TCXMLBaseParser::clear()
{
    expat_.reset();
    depth_ = 0;
    error_ = 0;
    line_ = 0;
    column_ = 0;
    skipping_ = false;
    changed_ = false;
    done_ = false;
    tagLine_.clear();
}

int TCXMLBaseParser::initParser(unsigned char /*unused*/)
{
    clear();
    skipping_ = !filter_.isEmpty();
    expat_.reset(XML_ParserCreate(encoding_));
    if (!expat_) {
        return -1;
    }
    XML_Parser p = expat_.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, startHandler, endHandler);
    XML_SetCharacterDataHandler(p, charHandler);
    // Not the expanding variant: references to entities a document declares are not expanded in
    // content. No external-entity handler is installed, so nothing outside the text is fetched.
    XML_SetDefaultHandler(p, defaultHandler);
    return 0;
}

void TCXMLBaseParser::stopParser()
{
    if (expat_) {
        XML_StopParser(expat_.get(), XML_FALSE);
    }
}

void TCXMLBaseParser::takeError()
{
    XML_Parser p = expat_.get();
    error_ = static_cast<int>(XML_GetErrorCode(p));
    line_ = static_cast<int>(XML_GetCurrentLineNumber(p));
    column_ = static_cast<int>(XML_GetCurrentColumnNumber(p));
}

char* TCXMLBaseParser::getErrorText(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0) {
        return buffer;
    }
    if (error_ == -1) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", "Couldn't allocate memory for parser");
        return buffer;
    }
    const XML_LChar* text = XML_ErrorString(static_cast<XML_Error>(error_));
    std::snprintf(buffer, static_cast<size_t>(size), "Error at %d:%d. %s!", line_, column_,
                  text != nullptr ? text : "");
    return buffer;
}

void TCXMLBaseParser::onStartTag(const char* name, const char** attributes)
{
    if (skipping_) {
        if (filter_.compareIC(name) != 0) {
            return;
        }
        skipping_ = false;
    }
    doStartTag(name, attributes);
}

void TCXMLBaseParser::onEndTag(const char* name)
{
    if (skipping_) {
        return;
    }
    if (!filter_.isEmpty() && filter_.compareIC(name) == 0) {
        skipping_ = true;
        done_ = true;
    }
    doEndTag(name);
}

void TCXMLBaseParser::onCharData(const char* text, int length)
{
    int i = 0;
    while (i < length && isXmlBlank(text[i])) {
        ++i;
    }
    if (i < length) {
        doCharData(text + i, length - i);
    }
}

void TCXMLBaseParser::doCharData(const char* /*text*/, int /*length*/) {}

void TCXMLBaseParser::doStartTag(const char* name, const char** attributes)
{
    ++depth_;
    if (parseLine(name, attributes)) {
        return;
    }
    tagLine_.assign(name);
    for (int i = 0; attributes != nullptr && attributes[i] != nullptr; ++i) {
        tagLine_ += " ";
        tagLine_ += attributes[i];
    }
    done_ = true;
}

void TCXMLBaseParser::doEndTag(const char* /*name*/)
{
    --depth_;
}

void TCXMLBaseParser::onData(const char* /*text*/, int /*length*/) {}

int TCXMLBaseParser::doParse(TCString& text)
{
    error_ = initParser(0);
    if (error_ != 0) {
        return static_cast<int>(KVO_E_OPERATION);
    }
    int nulLine = 0;
    int nulColumn = 0;
    const bool nul = findNul(text.c_str(), text.length(), nulLine, nulColumn);
    bool failed = false;
    if (nul) {
        error_ = static_cast<int>(XML_ERROR_INVALID_TOKEN);
        line_ = nulLine;
        column_ = nulColumn;
    } else {
        // The text is converted piece by piece straight into expat's own buffer: no copy of the
        // whole document in UTF-8 is made. Never marked as the end of input: an element left open
        // is not an error.
        const char* p = text.c_str();
        unsigned left = text.length();
        do {
            const unsigned n = left < kParseChunk ? left : kParseChunk;
            void* buffer = XML_GetBuffer(expat_.get(), static_cast<int>(n * 3));
            failed = buffer == nullptr ||
                     XML_ParseBuffer(expat_.get(),
                                     static_cast<int>(kvo::xml::ansiToUtf8(p, n, static_cast<char*>(buffer))),
                                     XML_FALSE) == XML_STATUS_ERROR;
            p += n;
            left -= n;
        } while (!failed && left > 0);
        if (failed) {
            takeError();
        }
    }
    if (nul || failed) {
        char buf[kErrorTextSize];
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Файл: \"%s\".Ошибка XML:%s!", fileName_.c_str(),
                       getErrorText(buf, sizeof buf));
        return static_cast<int>(KVO_E_PARSE);
    }
    return 0;
}

int TCXMLBaseParser::doParse(TCStringList* lines)
{
    const int r = initParser(0);
    if (r != 0) {
        error_ = r;
        return r;
    }
    if (lines == nullptr) {
        return 0;
    }
    const auto journalLine = [this](const TCString& line) {
        TCString shown(line);
        shown.trim();
        char buf[kErrorTextSize];
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Стока: \"%s\".Ошибка XML:%s!", shown.c_str(),
                       getErrorText(buf, sizeof buf));
    };
    // A NUL anywhere refuses the lines before any of them is parsed, as it refuses a whole text.
    for (int i = 0; i < lines->count(); ++i) {
        const TCString* line = lines->at(i);
        int nulLine = 0;
        int nulColumn = 0;
        if (findNul(line->c_str(), line->length(), nulLine, nulColumn)) {
            error_ = static_cast<int>(XML_ERROR_INVALID_TOKEN);
            line_ = i + nulLine;
            column_ = nulColumn;
            journalLine(*line);
            return error_;
        }
    }
    TCString utf8;
    for (int i = 0; i < lines->count(); ++i) {
        const TCString* line = lines->at(i);
        kvo::xml::ansiToUtf8(line->c_str(), line->length(), utf8);
        // Each line keeps its line break, so text and attribute values across lines stay apart.
        utf8 += "\n";
        if (XML_Parse(expat_.get(), utf8.c_str(), static_cast<int>(utf8.length()), XML_FALSE) ==
            XML_STATUS_ERROR) {
            takeError();
            journalLine(*line);
            break;
        }
        if (done_) {
            break;
        }
    }
    return error_;
}

void TCXMLBaseParser::toXML(TCStringList* /*out*/, bool /*append*/) {}

int TCXMLBaseParser::load(const char* path)
{
    // Read whole as every file the library reads whole: a regular file only, so a FIFO or a device
    // in its place is refused at once instead of holding the load.
    int len = 0;
    void* block = path != nullptr ? readFileBuff(path, &len) : nullptr;
    if (block == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_READ), "Ошибка открытия файла \"%s\"",
                       path != nullptr ? path : "");
        return static_cast<int>(KVO_E_READ);
    }
    TCString text = wholeText(static_cast<const char*>(block), static_cast<unsigned>(len));
    std::free(block);
    fileName_.assign(path);
    return doParse(text);
}

int TCXMLBaseParser::save(const char* path)
{
    TCStringList lines;
    toXML(&lines, false);
    const TCString target(path != nullptr ? TCString(path) : fileName_);
    if (target.isEmpty()) {
        return -1;
    }
    const int r = lines.saveToFile(target.c_str());
    if (r < 0 || (r == 0 && lines.count() > 0)) {
        csLogFmtText(-1, "File \"%s\" save error", target.c_str());
        return -1;
    }
    fileName_.assign(target);
    changed_ = false;
    return 0;
}

bool TCXMLBaseParser::validate()
{
    return true;
}

bool TCXMLBaseParser::parseLine(const char* /*name*/, const char** /*attributes*/)
{
    return true;
}

// ---- TCXMLNodeParser -------------------------------------------------------------------------------

TCXMLNodeParser* TCXMLNodeParser::current()
{
    return t_current;
}

TCXMLNodeParser::TCXMLNodeParser(bool chain) : TCXMLBaseParser(nullptr)
{
    if (chain) {
        previous_ = t_current;
        t_current = this;
        chained_ = true;
    }
}

TCXMLNodeParser::~TCXMLNodeParser()
{
    delete root_;
    root_ = nullptr;
    if (chained_) {
        if (t_current == this) {
            t_current = previous_;
        } else {
            // Destroyed out of turn: unlinked from the chain, so no parser keeps its address.
            for (TCXMLNodeParser* p = t_current; p != nullptr; p = p->previous_) {
                if (p->previous_ == this) {
                    p->previous_ = previous_;
                    break;
                }
            }
        }
    }
}

void TCXMLNodeParser::clear()
{
    TCXMLBaseParser::clear();
    delete root_;
    root_ = nullptr;
    current_ = nullptr;
    defines_ = nullptr;
    elements_ = 0;
    pendingText_.clear();
}

int TCXMLNodeParser::runParse(TCString* text, TCStringList* lines)
{
    TCXMLNodeParser* const outer = t_running;
    t_running = this;
    int r = 0;
    {
        // The elements, attributes and lists of this document are laid out in its own store.
        const kvo::xml::DocumentScope store;
        r = text != nullptr ? TCXMLBaseParser::doParse(*text) : TCXMLBaseParser::doParse(lines);
        flushText();
    }
    t_running = outer;
    if (r == 0 && root_ == nullptr) {
        // A text without a single element (an empty file among them) is no document: a caller
        // must not take the parse for a tree.
        error_ = static_cast<int>(XML_ERROR_NO_ELEMENTS);
        char buf[kErrorTextSize];
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Файл: \"%s\".Ошибка XML:%s!", fileName_.c_str(),
                       getErrorText(buf, sizeof buf));
        r = text != nullptr ? static_cast<int>(KVO_E_PARSE) : error_;
    }
    return r;
}

int TCXMLNodeParser::doParse(TCString& text)
{
    return runParse(&text, nullptr);
}

int TCXMLNodeParser::doParse(TCStringList* lines)
{
    return runParse(nullptr, lines);
}

void TCXMLNodeParser::onCharData(const char* text, int length)
{
    if (length <= 0) {
        return;
    }
    if (pendingText_.empty()) {
        int i = 0;
        while (i < length && isXmlBlank(text[i])) {
            ++i;
        }
        if (i == length) {
            return;
        }
        text += i;
        length -= i;
    }
    pendingText_.append(text, static_cast<size_t>(length));
}

void TCXMLNodeParser::flushText()
{
    if (pendingText_.empty()) {
        return;
    }
    size_t n = pendingText_.size();
    while (n > 0 && isXmlBlank(pendingText_[n - 1])) {
        --n;
    }
    if (n > 0) {
        doCharData(pendingText_.data(), static_cast<int>(n));
    }
    pendingText_.clear();
}

void TCXMLNodeParser::doCharData(const char* text, int length)
{
    if (current_ != nullptr) {
        current_->setValue(text, length);
    }
}

void TCXMLNodeParser::onData(const char* /*text*/, int /*length*/) {}

TCXMLNode* TCXMLNodeParser::createNode(const char* name, const char** attributes)
{
    return new TCXMLNode(name, attributes);
}

void TCXMLNodeParser::doStartTag(const char* name, const char** attributes)
{
    flushText();
    // Names and attribute values are held in the code page: a character it lacks would become
    // '?', the tree would no longer write a file that parses, and a signature over it would not
    // see that character change. The document is refused instead.
    bool fits = kvo::xml::fitsCodePage(name);
    for (int i = 0; fits && attributes != nullptr && attributes[i] != nullptr; ++i) {
        fits = kvo::xml::fitsCodePage(attributes[i]);
    }
    if (!fits) {
        TCString shown;
        kvo::xml::utf8ToAnsi(name != nullptr ? name : "", shown);
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                       "Элемент \"%s\": имя или значение атрибута содержит символ вне кодовой страницы 1251!",
                       shown.c_str());
        stopParser();
        return;
    }
    // The element's attributes are applied below without checking them a second time.
    const kvo::xml::CheckedTag checked(attributes);
    if (root_ == nullptr) {
        if (!admit(1, 0)) {
            return;
        }
        root_ = createNode(name, attributes);
        current_ = root_;
    } else {
        const int r = directives_ ? substIncludes(name, attributes) : 0;
        if (r == -1) {
            setupMacros();
            return;
        }
        if (r == 0) {
            if (current_ == nullptr || !admit(1, depth_)) {
                return;
            }
            TCXMLNode* n = current_->addChild(current_, TCString(name));
            current_ = n;
            n->setLevel(depth_);
        }
    }
    setupMacros();
    TCXMLBaseParser::doStartTag(name, attributes);
}

bool TCXMLNodeParser::parseLine(const char* /*name*/, const char** attributes)
{
    if (current_ != nullptr && !current_->setAttributes(attributes)) {
        stopParser();
    }
    return true;
}

void TCXMLNodeParser::doEndTag(const char* name)
{
    flushText();
    if (directives_ && startsDirective(name) && std::strcmp(name, "__subst") == 0) {
        return;
    }
    TCXMLBaseParser::doEndTag(name);
    if (current_ != nullptr) {
        current_ = current_->owner();
    }
}

void TCXMLNodeParser::setupMacros()
{
    if (defines_ == nullptr && current_ != nullptr && current_->first() == '_' &&
        current_->compare("__defines") == 0) {
        defines_ = current_;
    }
}

TCString TCXMLNodeParser::getMacro(const char* text)
{
    if (text == nullptr || text[0] != '$' || defines_ == nullptr) {
        return TCString(text);
    }
    TCXMLNode* n = defines_->findNode(text + 1);
    if (n == nullptr) {
        return TCString(text);
    }
    const TCString& value = n->getValue();
    // The definition stands for text written in the macro's place, where a character the code
    // page lacks refuses the document: so does a definition holding one.
    if (!kvo::xml::fitsCodePage(value.c_str(), value.length())) {
        TCString shown;
        kvo::xml::utf8ToAnsi(text, shown);
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                       "Макроподстановка \"%s\": определение содержит символ вне кодовой страницы 1251!",
                       shown.c_str());
        if (TCXMLNodeParser* running = kvo::xml::runningParser()) {
            running->stopParser();
        }
        return TCString(text);
    }
    return value;
}

TCString TCXMLNodeParser::substMacro(const char* text)
{
    return getMacro(text);
}

bool TCXMLNodeParser::substNode(const char* path)
{
    TCXMLNode* source = current_ != nullptr ? current_->findNode(path) : nullptr;
    if (source == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Макроподстановка \"%s\" не найдена!", path);
        return false;
    }
    // Copying an element into itself or below itself doubles the tree with every repetition.
    if (kvo::xml::isSelfOrAncestor(source, current_)) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION),
                       "Макроподстановка \"%s\" ссылается на сам элемент или его предка!", path);
        return false;
    }
    if (!kvo::xml::admitCopy(source, current_->getLevel())) {
        return false;
    }
    const int n = source->nodesCount();
    for (int i = 0; i < n; ++i) {
        TCXMLNode* copy = source->at(i)->duplicate();
        copy->setLevel(depth_);
        copy->flags().setFlags(TCXMLNode::kSubstituted);
        current_->insert(copy);
    }
    return true;
}

TCXMLNodeParser* TCXMLNodeParser::topParser()
{
    TCXMLNodeParser* p = this;
    while (p->parent_ != nullptr) {
        p = p->parent_;
    }
    return p;
}

bool TCXMLNodeParser::inIncludeChain(const TCString& fullPath)
{
    for (TCXMLNodeParser* p = this; p != nullptr; p = p->parent_) {
        if (!p->fileName_.isEmpty() && getFullPath(p->fileName_) == fullPath) {
            return true;
        }
    }
    return false;
}

bool TCXMLNodeParser::admit(uint32_t count, int deepestLevel)
{
    TCXMLNodeParser* top = topParser();
    if (baseLevel_ + deepestLevel > kvo::xml::kMaxNesting) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Превышена глубина вложения элементов (%d)!",
                       kvo::xml::kMaxNesting);
        stopParser();
        return false;
    }
    if (count > kvo::xml::kMaxElements - top->elements_) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Превышено число элементов документа (%u)!",
                       static_cast<unsigned>(kvo::xml::kMaxElements));
        stopParser();
        return false;
    }
    top->elements_ += count;
    return true;
}

int TCXMLNodeParser::substIncludes(const char* name, const char** attributes)
{
    if (!startsDirective(name) || std::strcmp(name, "__defines") == 0) {
        return 0;
    }
    const char* href = getStringValue(attributes, "href");
    if (href == nullptr || href[0] == '\0') {
        BX_HLogFmtText(static_cast<int>(KVO_E_XML_NO_HREF), "В директиве \"%s\" отсутствует ссылка!",
                       name + 2);
        stopParser();
        return -1;
    }
    if (std::strcmp(name, "__include") == 0) {
        const TCString path = makePathName(extractDirectory(fileName_, true), TCString(href));
        if (includeDepth_ >= kvo::xml::kMaxIncludeDepth) {
            BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION),
                           "Превышена глубина вложения файлов (%d): \"%s\"!", kvo::xml::kMaxIncludeDepth,
                           path.c_str());
            stopParser();
            return -1;
        }
        if (inIncludeChain(getFullPath(path))) {
            BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Циклическое включение файла \"%s\"!",
                           path.c_str());
            stopParser();
            return -1;
        }
        if (current_ == nullptr) {
            stopParser();
            return -1;
        }
        TCXMLNodeParser child(true);
        child.parent_ = this;
        child.includeDepth_ = includeDepth_ + 1;
        child.baseLevel_ = baseLevel_ + current_->getLevel() + 1;
        if (child.initParser(0) != 0) {
            BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Ошибка инициализации дочернего парсера!");
            return -1;
        }
        if (child.load(path.c_str()) != 0 || child.root_ == nullptr) {
            stopParser();
            return -1;
        }
        TCXMLNode* included = child.root_;
        child.setRoot(nullptr);
        included->flags().setFlags(TCXMLNode::kIncludedRoot);
        current_->insert(included);
        current_ = included;
        return 1;
    }
    if (std::strcmp(name, "__subst") == 0) {
        if (!substNode(href)) {
            stopParser();
        }
        return -1;
    }
    BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Неизвестная дирректива:  \"%s\"!", name);
    stopParser();
    return -1;
}

void TCXMLNodeParser::toXML(TCStringList* out, bool append)
{
    if (root_ == nullptr || out == nullptr) {
        return;
    }
    if (!append) {
        out->freeAll();
    }
    root_->putStrings(out, -1, true);
}

int TCXMLNodeParser::save(const char* path)
{
    // A name the code page cannot hold would be written as '?' and the file would not parse again.
    if (root_ == nullptr || !kvo::xml::namesFitCodePage(root_)) {
        return -1;
    }
    const int r = TCXMLBaseParser::save(path);
    if (r == 0) {
        root_->setModified(false);
    }
    return r;
}

TCXMLNode* TCXMLNodeParser::getRoot(const char* name)
{
    if (root_ == nullptr) {
        root_ = createNode(name, nullptr);
    }
    return root_;
}

TCXMLNode* TCXMLNodeParser::createChild(TCXMLNode* parent, const char* name)
{
    TCXMLNode* n = createNode(name, nullptr);
    (parent != nullptr ? parent : getRoot(nullptr))->insert(n);
    return n;
}

bool TCXMLNodeParser::verifyHesh(const char* path, const char* attribute)
{
    return root_ != nullptr && verifyXMLNodeHesh(root_, path, attribute);
}

uint64_t TCXMLNodeParser::calcXMLNodeHesh(const char* path, const char* attribute)
{
    if (root_ == nullptr) {
        return 0;
    }
    TCXMLNode* n = path != nullptr ? root_->findNode(path) : root_;
    return n != nullptr ? ::calcXMLNodeHesh(n, attribute) : 0;
}

bool TCXMLNodeParser::addHesh(const char* path, const char* attribute)
{
    if (root_ == nullptr || !addXMLNodeHesh(root_, path, attribute)) {
        return false;
    }
    return fileName_.isEmpty() || save(nullptr) == 0;
}

// ---- parse state for the tree -------------------------------------------------------------------------

namespace kvo::xml {

bool checkedPair(const char* name, const char* value)
{
    const char** a = t_checkedTag;
    for (int i = 0; a != nullptr && a[i] != nullptr && a[i + 1] != nullptr; i += 2) {
        if (a[i] == name && a[i + 1] == value) {
            return true;
        }
    }
    return false;
}

CheckedTag::CheckedTag(const char** attributes) noexcept : saved_(t_checkedTag)
{
    t_checkedTag = attributes;
}

CheckedTag::~CheckedTag()
{
    t_checkedTag = saved_;
}

TCXMLNodeParser* runningParser()
{
    return t_running;
}

bool directivesOn()
{
    return t_running == nullptr || t_running->directives();
}

bool admitElement(int level)
{
    return t_running == nullptr || t_running->admit(1, level);
}

bool admitCopy(const TCXMLNode* source, int targetLevel)
{
    if (t_running == nullptr) {
        return true;
    }
    uint32_t size = 0;
    int height = 0;
    measureSubtree(source, size, height);
    return t_running->admit(size - 1, targetLevel + height);
}

} // namespace kvo::xml
