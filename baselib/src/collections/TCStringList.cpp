// Lists of owned strings: splitting and joining texts, name=value lines and text files.
#include <baselib/TCStringList.h>

#include <baselib/TCNSCollection.h>

#include <baselib/file_ops.h>
#include <baselib/status_codes.h>

#include "files_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads a text file whole into `content` and gives a stream over it, or null when the file cannot be
// read. Read as every file read whole is: a regular file only, so a FIFO or a device in its place is
// refused at once.
std::FILE* openLines(const char* path, std::string& content)
{
    int len = 0;
    void* block = readFileBuff(path, &len);
    if (block == nullptr) {
        return nullptr;
    }
    content.assign(static_cast<const char*>(block), static_cast<size_t>(len));
    std::free(block);
    // The stream reads straight from content's buffer, so the string must stay alive and unchanged
    // until the stream is closed.
    return fmemopen(content.data(), content.size(), "r");
}

// The collection's free callback: destroys the element through its virtual destructor and
// returns null, so the collection deletes nothing a second time.
void* destroyStringItem(void* item)
{
    delete static_cast<TCString*>(item);
    return nullptr;
}

bool equalText(const TCString& a, const TCString& b, bool ignoreCase)
{
    // compare gets a C string, which ends at the first zero byte; the length test keeps texts that
    // differ beyond it from counting as equal.
    return ignoreCase ? a.compareIC(b.c_str()) == 0 : (a.length() == b.length() && a.compare(b.c_str()) == 0);
}

// Appends s to out and then the delimiter, unless out already ends with it.
void appendJoined(TCString& out, const TCString& s, char delimiter)
{
    out += s;
    if (out.last() != delimiter) {
        const char d[2] = {delimiter, '\0'};
        out += d;
    }
}

void cutTrailing(TCString& out, char delimiter)
{
    if (out.length() > 0 && out.last() == delimiter) {
        out.cutLast();
    }
}

const char kInvalidIndexText[] = "!!!Invalid Index!!!";

} // namespace

TCStringList::TCStringList() : TCStringList(32, 64) {}

TCStringList::TCStringList(int limit, int delta) : items_(new TCNSCollection(limit, delta))
{
    items_->setOnFreeItem(destroyStringItem);
}

// Takes over the collection: its free callback is replaced here, and the destructor deletes it.
TCStringList::TCStringList(TCNSCollection* c) : items_(c)
{
    items_->setOnFreeItem(destroyStringItem);
}

// Makes a deep copy, so the two lists share no strings. The new collection is a plain one even
// when the other list is sorted; the elements keep the order they had there.
TCStringList::TCStringList(const TCStringList& other)
    : items_(new TCNSCollection(other.count(), other.items_->getDelta()))
{
    items_->setOnFreeItem(destroyStringItem);
    for (int i = 0; i < other.count(); ++i) {
        items_->insert(copyOf(*other.at(i)));
    }
}

TCStringList::TCStringList(const TCString& text, char delimiter) : TCStringList(32, 32)
{
    assignText(text, delimiter);
}

TCStringList::TCStringList(const TCString& text, const char* delimiters) : TCStringList(32, 32)
{
    assignText(text, delimiters);
}

TCStringList::~TCStringList()
{
    // Frees the strings explicitly, because the collection's own shutdown merely forgets its items
    // when it is not set to own them.
    items_->freeAll();
    delete items_;
}

TCString* TCStringList::createString()
{
    return new TCString();
}

TCString* TCStringList::copyOf(const TCString& s)
{
    TCString* copy = createString();
    copy->assign(s);
    return copy;
}

// Takes over c and deletes the old collection, whose items are either moved or destroyed. Null or
// the current collection changes nothing. The result is the collection in use afterwards.
TCNSCollection* TCStringList::newList(TCNSCollection* c, bool moveItems)
{
    if (c == nullptr || c == items_) {
        return items_;
    }
    TCNSCollection* old = items_;
    // Without a callback the collection would release the strings as raw memory and skip their
    // destructors. One that is already set is kept.
    if (c->getOnFreeItem() == nullptr) {
        c->setOnFreeItem(old->getOnFreeItem());
    }
    items_ = c;
    if (moveItems) {
        c->insertFrom(old);
    } else {
        old->freeAll();
    }
    // Either branch has left the old collection empty, so deleting it cannot touch items that were
    // moved.
    delete old;
    return c;
}

int TCStringList::count() const
{
    return items_->getCount();
}

void TCStringList::setOnFreeItem(TFreeItemFunc fn)
{
    items_->setOnFreeItem(fn);
}

TCString* TCStringList::at(int i) const
{
    return static_cast<TCString*>(items_->at(i));
}

void TCStringList::newCount(unsigned n)
{
    while (static_cast<unsigned>(count()) < n) {
        const int before = count();
        items_->insert(createString());
        // A sorted list without duplicates keeps one empty element only.
        if (count() <= before) {
            break;
        }
    }
}

// Grows the list with empty strings up to the index: asking for element 5 of a list of two adds
// four. The largest unsigned index wraps to 0 in i + 1, adds nothing and ends in the access error
// below.
TCString& TCStringList::operator[](unsigned i)
{
    newCount(i + 1);
    if (i >= static_cast<unsigned>(count())) {
        elAccessError(count(), static_cast<int>(i));
    }
    return *at(static_cast<int>(i));
}

// Does not grow the list, unlike the non-const form. An index out of range gives one shared marker
// string, so the caller gets no error.
const TCString& TCStringList::operator[](unsigned i) const
{
    // Never destroyed: callers may still hold the reference while the library is torn down.
    static const TCString* const invalid = new TCString(kInvalidIndexText);
    if (i >= static_cast<unsigned>(count())) {
        return *invalid;
    }
    return *at(static_cast<int>(i));
}

// The list owns the string, and the pointer is good until the element is freed. In a sorted list
// without duplicates, adding an equal text destroys the older element, so pointers to that one
// become invalid.
TCString* TCStringList::add(const TCString& text)
{
    TCString* s = createString();
    s->assign(text);
    items_->insert(s);
    return s;
}

TCString* TCStringList::add(const char* text)
{
    TCString* s = createString();
    // A null text still adds an element, an empty one.
    if (text != nullptr) {
        s->assign(text);
    }
    items_->insert(s);
    return s;
}

int TCStringList::insert(TCString* s)
{
    return items_->insert(s);
}

void TCStringList::atInsert(TCString* s, int i)
{
    items_->atInsert(i, s);
}

int TCStringList::indexOf(TCString* s) const
{
    return items_->indexOf(s);
}

void* TCStringList::objectAt(int i) const
{
    return at(i)->objectPtr();
}

// Takes the string out without destroying it, so it passes to the caller; free and atFree destroy
// it.
int TCStringList::remove(TCString* s)
{
    return items_->remove(s);
}

void TCStringList::atRemove(int i)
{
    items_->atRemove(i);
}

void TCStringList::free(TCString* s)
{
    // The string is destroyed even when it is not in the list, as the collection releases it
    // whether or not it was found.
    items_->free(s);
}

void TCStringList::atFree(int i)
{
    items_->atFree(i);
}

void TCStringList::freeAll()
{
    items_->freeAll();
}

TCString* TCStringList::find(const TCString& text, bool ignoreCase)
{
    for (int i = 0; i < count(); ++i) {
        if (equalText(*at(i), text, ignoreCase)) {
            return at(i);
        }
    }
    return nullptr;
}

namespace {

// Position of this very element, -1 when it is not in the collection.
int exactIndex(const TCNSCollection* c, const TCString* s)
{
    for (int i = 0; i < c->getCount(); ++i) {
        if (c->at(i) == s) {
            return i;
        }
    }
    return -1;
}

} // namespace

// Searches strictly after the given element, which is found by address. If it is no longer in the
// list, the result is null, not a search from the start.
TCString* TCStringList::findNext(TCString* from, const TCString& text, bool ignoreCase)
{
    const int start = exactIndex(items_, from);
    if (start < 0) {
        return nullptr;
    }
    for (int i = start + 1; i < count(); ++i) {
        if (equalText(*at(i), text, ignoreCase)) {
            return at(i);
        }
    }
    return nullptr;
}

TCString* TCStringList::findContainedSubString(TCString* from, const TCString& text, bool ignoreCase)
{
    if (exactIndex(items_, from) < 0) {
        return nullptr;
    }
    for (int i = 0; i < count(); ++i) {
        TCString* s = at(i);
        if (s->length() < text.length()) {
            continue;
        }
        // Just the start of each element is compared: ab matches abc but not cab.
        const TCString head = s->subString(0, text.length());
        if (equalText(head, text, ignoreCase)) {
            return s;
        }
    }
    return nullptr;
}

// The separator follows each element, the last one included: a and b joined with - give a-b-.
TCString TCStringList::join(const TCString& separator) const
{
    TCString out;
    for (int i = 0; i < count(); ++i) {
        out += *at(i);
        out += separator;
    }
    return out;
}

TCString TCStringList::oneLine(char delimiter) const
{
    const char d[2] = {delimiter, '\0'};
    TCString out;
    for (int i = 0; i < count(); ++i) {
        out += *at(i);
        out += d;
    }
    return out;
}

TCString TCStringList::fastText(char delimiter) const
{
    return oneLine(delimiter);
}

void TCStringList::stdPrint(char delimiter) const
{
    TCString text = fastText(delimiter);
    // The conversion changes this local text, so the strings in the list keep their encoding.
    text.toUtf8();
    std::fwrite(text.c_str(), 1, text.length(), stdout);
    std::fflush(stdout);
}

// Unlike oneLine, it leaves no delimiter at the end and does not double one that an element
// already ends with. For a, b, c and index 0, the result with ; is b;c, or a;b;c when inclusive. A
// bad index gives an empty text.
TCString TCStringList::textAfter(int i, bool inclusive, char delimiter) const
{
    TCString out;
    if (i < 0 || i >= count()) {
        return out;
    }
    for (int k = inclusive ? i : i + 1; k < count(); ++k) {
        appendJoined(out, *at(k), delimiter);
    }
    cutTrailing(out, delimiter);
    return out;
}

TCString TCStringList::textBefore(int i, bool inclusive, char delimiter) const
{
    TCString out;
    if (i < 0) {
        return out;
    }
    const int end = std::min(count(), inclusive ? i : i + 1);
    for (int k = 0; k < end; ++k) {
        appendJoined(out, *at(k), delimiter);
    }
    cutTrailing(out, delimiter);
    return out;
}

unsigned TCStringList::strLen() const
{
    unsigned total = 0;
    for (int i = 0; i < count(); ++i) {
        total += at(i)->length();
    }
    return total;
}

void TCStringList::splitLine(int i, int pos)
{
    TCString* s = at(i);
    // A position before the start counts as 0 and one past the end as the length, so one half may
    // be empty. Splitting hello at 2 leaves he here and puts llo in the next element.
    const unsigned cut = pos < 0 ? 0u : std::min(static_cast<unsigned>(pos), s->length());
    TCString* rest = createString();
    // The tail must be copied before the next line cuts it off.
    rest->assign(s->subString(cut, ~0u));
    s->setLength(static_cast<int>(cut));
    items_->atInsert(i + 1, rest);
}

void TCStringList::splitLine(TCString* s, int pos)
{
    const int i = exactIndex(items_, s);
    if (i >= 0) {
        splitLine(i, pos);
    }
}

// Adds to what the list already holds. An empty text adds nothing, but two delimiters in a row
// give an empty element.
void TCStringList::assignText(const TCString& text, char delimiter)
{
    if (text.isEmpty()) {
        return;
    }
    unsigned start = 0;
    for (;;) {
        int p = text.charPos(start, delimiter);
        // A delimiter after a backslash does not split, and the backslash stays in the text:
        // a\,b,c gives a\,b and c.
        if (p >= 1 && text[static_cast<unsigned>(p - 1)] == '\\') {
            p = text.charPos(static_cast<unsigned>(p) + 1, delimiter);
        }
        if (p < 0) {
            break;
        }
        add(text.subString(start, static_cast<unsigned>(p) - start));
        start = static_cast<unsigned>(p) + 1;
    }
    add(text.subString(start, ~0u));
}

void TCStringList::assignText(const TCString& text, const char* delimiters)
{
    // With no delimiters the whole text becomes one element, even when it is empty.
    if (delimiters == nullptr || *delimiters == '\0') {
        add(text);
        return;
    }
    unsigned start = 0;
    for (;;) {
        int p = -1;
        for (const char* d = delimiters; *d != '\0' && p < 0; ++d) {
            p = text.charPos(start, *d);
        }
        if (p < 0) {
            break;
        }
        add(text.subString(start, static_cast<unsigned>(p) - start));
        start = static_cast<unsigned>(p) + 1;
    }
    add(text.subString(start, ~0u));
}

int TCStringList::assignBuffer(const void* data, unsigned n, TBinImportAs width, int perLine,
                               const char* prefix, bool lowerCase, bool offsets)
{
    // A width of 0 is treated as one byte, since it would otherwise give lines of no bytes.
    const unsigned itemWidth = static_cast<unsigned>(width) == 0 ? 1u : static_cast<unsigned>(width);
    // A line of no items would never move on; the line's byte count is taken in 64 bits, since a
    // product that wraps to 0 in 32 would stall the dump as well.
    const std::uint64_t lineBytes =
        static_cast<std::uint64_t>(itemWidth) * static_cast<unsigned>(std::max(perLine, 1));
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (unsigned offset = 0; data != nullptr && offset < n;) {
        // The last line takes what is left. With 20 bytes, 4 bytes an item and 4 items a line, the
        // lines hold 16 and 4 bytes, at offsets 0000 and 0010. As a chunk never exceeds the rest,
        // the offset cannot run past n.
        const auto chunk = static_cast<unsigned>(std::min<std::uint64_t>(lineBytes, n - offset));
        TCString items;
        items.assignBufferEx(bytes + offset, chunk, width, prefix, lowerCase);
        TCString* line = createString();
        if (offsets) {
            line->printf(" %04X\t", offset);
        }
        *line += items;
        items_->insert(line);
        offset += chunk;
    }
    // This is the size of the whole list, including elements that were there before the call.
    return count();
}

void TCStringList::assignFrom(const TCStringList& other)
{
    // Freeing this list first would destroy the source when both are the same.
    if (&other == this) {
        return;
    }
    freeAll();
    appendFrom(other);
}

int TCStringList::appendFrom(const TCStringList& other)
{
    // The count is taken before anything is added, so a list appended to itself does not chase its
    // own growing end.
    const int n = other.count();
    for (int i = 0; i < n; ++i) {
        items_->insert(copyOf(*other.at(i)));
    }
    return n;
}

int TCStringList::compareLists(const TCStringList& other) const
{
    return compare(other, false);
}

// A difference in length decides first, so a shorter list sorts before a longer one whatever the
// texts are. Otherwise the first unequal pair gives the result.
int TCStringList::compare(const TCStringList& other, bool ignoreCase) const
{
    if (count() != other.count()) {
        return count() - other.count();
    }
    for (int i = 0; i < count(); ++i) {
        const int c =
            ignoreCase ? at(i)->compareIC(other.at(i)->c_str()) : at(i)->compare(other.at(i)->c_str());
        if (c != 0) {
            return c;
        }
    }
    return 0;
}

// An index out of range gives an empty string here and in value, whereas at raises an access
// error.
TCString TCStringList::name(int i) const
{
    return i >= 0 && i < count() ? at(i)->name() : TCString();
}

TCString TCStringList::value(int i) const
{
    return i >= 0 && i < count() ? at(i)->value() : TCString();
}

// The first line with this name wins, and case matters. A null name looks for a line whose name is
// empty. An empty result can mean either a missing name or an empty value.
TCString TCStringList::valueOf(const char* name) const
{
    for (int i = 0; i < count(); ++i) {
        if (at(i)->name().compare(name != nullptr ? name : "") == 0) {
            return at(i)->value();
        }
    }
    return TCString();
}

int TCStringList::removeEmptyLines()
{
    int i = 0;
    while (i < count()) {
        TCString* s = at(i);
        s->trim();
        if (s->isEmpty()) {
            // The next element moves into this place, so i must not advance. The elements that
            // stay have been trimmed for good.
            items_->atFree(i);
        } else {
            ++i;
        }
    }
    return count();
}

int TCStringList::saveToFile(const char* path) const
{
    TCString text;
    for (int i = 0; i < count(); ++i) {
        text += *at(i);
        text += "\n";
    }
    // Replaced whole or not at all: a failed save leaves the old file as it was.
    const int rc = writeBuff(path, text.c_str(), static_cast<int>(text.length()));
    if (rc == 0) {
        return count();
    }
    // An error from the write itself gives 0 and other failures give -1. Since saving an empty
    // list also returns 0, that value alone does not tell success from failure.
    return rc == bxl::kDataWrite ? 0 : -1;
}

int TCStringList::appendLines(std::FILE* f)
{
    const int before = count();
    constexpr int kChunk = 1024;
    char buffer[kChunk + 1];
    for (;;) {
        TCString* line = createString();
        bool gotAny = false;
        // A line longer than one chunk arrives in several; a chunk of exactly kChunk characters
        // means the line may go on. Characters after a NUL byte in a chunk are not kept.
        while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
            gotAny = true;
            const size_t n = std::strlen(buffer);
            *line += buffer;
            // A line of 2500 characters comes in chunks of 1024, 1024 and 453, the last one
            // including the line end. A short chunk without a line end is the end of the data.
            if (n != static_cast<size_t>(kChunk) || buffer[n - 1] == '\n') {
                break;
            }
        }
        // Nothing was read, so the string made for this line is dropped instead of becoming an
        // empty last element.
        if (!gotAny) {
            delete line;
            break;
        }
        // A last line without a line end is kept whole. The carriage return is cut just when a
        // line feed followed it.
        if (line->last() == '\n') {
            line->cutLast();
            if (line->last() == '\r') {
                line->cutLast();
            }
        }
        items_->insert(line);
    }
    // Counted from the list, not from the lines read, because a sorted list may replace equal
    // elements.
    return count() - before;
}

int TCStringList::appendFromFile(const char* path)
{
    std::string content;
    std::FILE* f = openLines(path, content);
    if (f == nullptr) {
        return -1;
    }
    const int added = appendLines(f);
    std::fclose(f);
    return added;
}

int TCStringList::loadFromFile(const char* path)
{
    std::string content;
    std::FILE* f = openLines(path, content);
    if (f == nullptr) {
        return -1;
    }
    // Emptied once the file has been read, so a failed load returns -1 and leaves the old lines in
    // place.
    freeAll();
    const int added = appendLines(f);
    // Closed while content still exists, because the stream reads from its buffer.
    std::fclose(f);
    return added;
}

// Removes the blanks around the commas: CN=A , O=B becomes CN=A,O=B. The split leaves a comma
// after a backslash inside its part, so CN=A\, Inc,O=B comes back unchanged.
TCString prettyDN(const TCString& dn)
{
    const TCStringList parts(dn, ',');
    TCString out;
    for (int i = 0; i < parts.count(); ++i) {
        TCString part(*parts.at(i));
        part.trim();
        if (i > 0) {
            out += ",";
        }
        out += part;
    }
    return out;
}

// When the file cannot be read, text is left as it was. Otherwise each line ends in a plain line
// feed, even if the file had carriage returns or no line end after its last line.
bool loadStr(TCString& text, const TCString& path)
{
    TCStringList lines;
    if (lines.loadFromFile(path.c_str()) < 0) {
        return false;
    }
    text.clear();
    for (int i = 0; i < lines.count(); ++i) {
        text += *lines.at(i);
        text += "\n";
    }
    return true;
}
