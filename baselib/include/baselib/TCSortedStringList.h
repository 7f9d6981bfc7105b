// Sorted string lists: kept in order under a compare function, with or without regard to case,
// searched by halving; and the typed sorted list of a string-derived element class.
#pragma once

#include <baselib/TCNSSortedCollection.h>
#include <baselib/TCStringList.h>
#include <baselib/export.h>

/// Compares two TCString items byte-wise, or ignoring case when value is non-zero.
BASELIB_API int defStringListCompare(void* a, void* b, int value);

/// A string list kept in order under a compare function, with or without regard to case, and
/// searched by halving. Adding an element equal to an existing one destroys the existing one.
/// Not copied: the string list's copy would hold plain strings in an unsorted collection, where
/// a typed list's find and at expect its own elements in order.
class BASELIB_API TCSortedStringList : public TCStringList
{
public:
    /// A null compare function selects defStringListCompare.
    explicit TCSortedStringList(bool caseSensitive = true, TCollCompareFunc fn = nullptr);
    TCSortedStringList(int limit, int delta, bool caseSensitive, TCollCompareFunc fn = nullptr);
    /// Keeps the elements in c (in, not null, made with the compare function wanted; the list
    /// owns it).
    TCSortedStringList(TCNSSortedCollection* c, bool caseSensitive);
    TCSortedStringList(const TCSortedStringList&) = delete;
    TCSortedStringList& operator=(const TCSortedStringList&) = delete;
    ~TCSortedStringList() override;

    /// The first element equal to text, exactly or ignoring case; a search writes nothing, so
    /// threads may search one list that nobody changes meanwhile.
    TCString* find(const TCString& text, bool ignoreCase = false) override;
    /// The binary search over the elements after from (the whole list when from is not one).
    TCString* findNext(TCString* from, const TCString& text, bool ignoreCase = false) override;
    /// Sorts the elements with the default comparator (ascending or descending).
    virtual void sort(bool descending);

    /// The sorted collection; null once newList gave the list an unsorted one, after which the list
    /// keeps insertion order, finds by a linear search under its case rule and sorts nothing.
    TCNSSortedCollection* sList() const;
    bool getCaseSensitive() const { return caseSensitive_; }
    /// Changes the case rule and re-sorts ascending.
    void setCaseSensitive(bool caseSensitive);
    void setTestFunc(TCollCompareFunc fn, bool resort);
    TCollCompareFunc getTestFunc() const;

private:
    TCString* searchFrom(int afterIndex, const TCString& text, bool ignoreCase) const;

    bool caseSensitive_;
};

/// A sorted list of a TCString-derived element class T (room for 8, growing by 8).
template <class T> class TTCSortedStringList : public TCSortedStringList
{
public:
    explicit TTCSortedStringList(bool caseSensitive = true, TCollCompareFunc fn = nullptr)
        : TCSortedStringList(8, 8, caseSensitive, fn)
    {
    }
    TTCSortedStringList(TCNSSortedCollection* c, bool caseSensitive) : TCSortedStringList(c, caseSensitive) {}
    ~TTCSortedStringList() override { freeAll(); }

    TCString* createString() override { return new T(); }
    T* find(const TCString& text, bool ignoreCase = false) override
    {
        return static_cast<T*>(TCSortedStringList::find(text, ignoreCase));
    }
    T* at(int i) const { return static_cast<T*>(TCSortedStringList::at(i)); }
};
