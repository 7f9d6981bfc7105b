// Sorted string lists: kept in order under a compare function and searched by halving.
#include <baselib/TCSortedStringList.h>

#include "collection_impl.h"

int defStringListCompare(void* a, void* b, int value)
{
    const auto* x = static_cast<const TCString*>(a);
    const auto* y = static_cast<const TCString*>(b);
    return value != 0 ? x->compareIC(y->c_str()) : x->compare(y->c_str());
}

TCSortedStringList::TCSortedStringList(bool caseSensitive, TCollCompareFunc fn)
    : TCSortedStringList(0, 32, caseSensitive, fn)
{
}

TCSortedStringList::TCSortedStringList(int limit, int delta, bool caseSensitive, TCollCompareFunc fn)
    : TCStringList(new TCNSSortedCollection(limit, delta, fn != nullptr ? fn : defStringListCompare)),
      caseSensitive_(caseSensitive)
{
    sList()->setCompareValue(caseSensitive ? 0 : 1);
}

TCSortedStringList::TCSortedStringList(TCNSSortedCollection* c, bool caseSensitive)
    : TCStringList(c), caseSensitive_(caseSensitive)
{
    c->setCompareValue(caseSensitive ? 0 : 1);
}

TCSortedStringList::~TCSortedStringList()
{
    freeAll();
}

TCNSSortedCollection* TCSortedStringList::sList() const
{
    return dynamic_cast<TCNSSortedCollection*>(items());
}

// A search reads the list and writes nothing: registries filled once are searched by many threads.
// The halving runs under the list's own compare value, the only one its order follows; a search
// under the other case rule is answered from that order or, where the order cannot tell, by a scan.
TCString* TCSortedStringList::searchFrom(int afterIndex, const TCString& text, bool ignoreCase) const
{
    TCNSSortedCollection* c = sList();
    auto* key = const_cast<TCString*>(&text);
    const int ownValue = c->getCompareValue();
    const int askedValue = ignoreCase ? 1 : 0;
    int index = afterIndex;
    const int first = afterIndex < 0 ? 0 : afterIndex + 1;
    const int n = c->getCount();
    if ((ownValue != 0) == ignoreCase) {
        // A list made case sensitive and then set to ignore case may hold a run of elements equal
        // under its rule: the answer is the first of the run at or after first, so that findNext
        // walks the whole run.
        const bool found = kvo::coll::sortedSearch(
            first, n, true, [&](int i) { return c->compare(c->keyOf(c->at(i)), key); }, index);
        return found ? static_cast<TCString*>(c->at(index)) : nullptr;
    }
    const TCollCompareFunc fn = c->getTestFunc();
    auto askedEqual = [&](int i) { return fn == nullptr || fn(c->keyOf(c->at(i)), key, askedValue) == 0; };
    if (!ignoreCase) {
        // Ordered ignoring case, asked exactly: the elements equal to the text sit among those
        // equal to it ignoring case, which the order keeps together.
        kvo::coll::sortedSearch(
            first, n, true, [&](int i) { return c->compare(c->keyOf(c->at(i)), key); }, index);
        for (int i = index; i < n && c->compare(c->keyOf(c->at(i)), key) == 0; ++i) {
            if (askedEqual(i)) {
                return static_cast<TCString*>(c->at(i));
            }
        }
        return nullptr;
    }
    // Ordered exactly, asked ignoring case: the matches may stand anywhere ("Ab" < "B" < "ab").
    for (int i = first; i < n; ++i) {
        if (askedEqual(i)) {
            return static_cast<TCString*>(c->at(i));
        }
    }
    return nullptr;
}

TCString* TCSortedStringList::find(const TCString& text, bool ignoreCase)
{
    if (sList() == nullptr) {
        return TCStringList::find(text, ignoreCase);
    }
    return searchFrom(-1, text, ignoreCase);
}

TCString* TCSortedStringList::findNext(TCString* from, const TCString& text, bool ignoreCase)
{
    if (sList() == nullptr) {
        return TCStringList::findNext(from, text, ignoreCase);
    }
    int start = -1;
    const TCNSSortedCollection* c = sList();
    for (int i = 0; i < c->getCount(); ++i) {
        if (c->at(i) == from) {
            start = i;
            break;
        }
    }
    return searchFrom(start, text, ignoreCase);
}

void TCSortedStringList::sort(bool descending)
{
    if (TCNSSortedCollection* c = sList()) {
        c->sort(descending);
    }
}

void TCSortedStringList::setCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == caseSensitive_) {
        return;
    }
    caseSensitive_ = caseSensitive;
    if (TCNSSortedCollection* c = sList()) {
        c->setCompareValue(caseSensitive ? 0 : 1);
        c->sort(false);
    }
}

void TCSortedStringList::setTestFunc(TCollCompareFunc fn, bool resort)
{
    TCNSSortedCollection* c = sList();
    if (c == nullptr) {
        return;
    }
    c->setTestFunc(fn != nullptr ? fn : defStringListCompare);
    if (resort) {
        c->sort(false);
    }
}

TCollCompareFunc TCSortedStringList::getTestFunc() const
{
    const TCNSSortedCollection* c = sList();
    return c != nullptr ? c->getTestFunc() : nullptr;
}
