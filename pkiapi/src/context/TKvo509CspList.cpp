// The list of container contexts with a default entry.
#include <pkiapi/TKvo509CspList.h>

#include <cstring>

namespace {

// Keeps a collection of container contexts that can be looked up by key identifier or by algorithm
// text, with one entry as the default. Adding stores a copy of the caller's context, unless the
// key identifier is already listed, in which case the listed entry is the answer. The default
// points into the collection, so removal clears it before the entry is freed.
bool sameText(const TCString& a, const char* b)
{
    return b != nullptr && std::strcmp(a.c_str(), b) == 0;
}

} // namespace

TKvo509CspList::TKvo509CspList() : TCCollection<TKvo509Csp>(4, 4) {}

TKvo509CspList::~TKvo509CspList() = default;

TKvo509Csp* TKvo509CspList::byKeyIDStr(const char* text)
{
    for (int i = 0; i < getCount(); ++i) {
        if (sameText(at(i)->keyIDStr(), text)) {
            return at(i);
        }
    }
    return nullptr;
}

TKvo509Csp* TKvo509CspList::byAlgID(const char* text)
{
    for (int i = 0; i < getCount(); ++i) {
        if (sameText(at(i)->algIDStr(), text)) {
            return at(i);
        }
    }
    return nullptr;
}

TKvo509Csp* TKvo509CspList::addCsp(TKvo509Csp* csp)
{
    if (csp == nullptr) {
        return nullptr;
    }
    if (TKvo509Csp* listed = byKeyIDStr(csp->keyIDStr().c_str()); listed != nullptr) {
        return listed;
    }
    TKvo509Csp* copy = new TKvo509Csp(*csp);
    insert(copy);
    return copy;
}

TKvo509Csp* TKvo509CspList::setDefault(TKvo509Csp* csp)
{
    TKvo509Csp* entry = addCsp(csp);
    if (entry != nullptr) {
        default_ = entry;
    }
    return entry;
}

void TKvo509CspList::freeCsp(TKvo509Csp* csp)
{
    if (csp == nullptr || indexOf(csp) < 0) {
        return;
    }
    if (default_ == csp) {
        default_ = nullptr;
    }
    free(csp);
    // With no default left the last entry takes over: freeing A, the default of A, B and C, makes
    // C the default.
    if (default_ == nullptr && getCount() > 0) {
        default_ = at(getCount() - 1);
    }
}

void TKvo509CspList::deleteCsp(const char* text)
{
    freeCsp(byKeyIDStr(text));
}
