// Sorted string lists: kept in order under a compare function and searched by halving.
#include <baselib/TCSortedStringList.h>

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

TCString* TCSortedStringList::searchFrom(int afterIndex, const TCString& text, bool ignoreCase)
{
    TCNSSortedCollection* c = sList();
    const int saved = c->getCompareValue();
    c->setCompareValue(ignoreCase ? 1 : 0);
    int index = afterIndex;
    auto* key = const_cast<TCString*>(&text);
    const bool found = afterIndex < 0 ? c->search(key, index) : c->searchNext(key, index);
    c->setCompareValue(saved);
    return found ? static_cast<TCString*>(c->at(index)) : nullptr;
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
