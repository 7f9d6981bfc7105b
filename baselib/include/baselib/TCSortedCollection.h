// Owning sorted collection of objects of one class, over the untyped sorted collection.
#pragma once

#include <baselib/TCNSSortedCollection.h>

/// Sorted and owning: releasing an item (also the older of two equal keys on insertion) runs its
/// virtual destructor; destruction releases every item left. A free callback set on it is asked
/// first, as for the untyped collection.
template <class T> class TCSortedCollection : public TCNSSortedCollection
{
public:
    TCSortedCollection(int limit, int delta, TCollCompareFunc fn) : TCNSSortedCollection(limit, delta, fn) {}
    ~TCSortedCollection() override { shutDown(); }

    void freeItem(void* item) override
    {
        if (getOnFreeItem() != nullptr) {
            item = getOnFreeItem()(item);
        }
        delete static_cast<T*>(item);
    }

    T* at(int i) const { return static_cast<T*>(TCNSSortedCollection::at(i)); }
    T* operator[](int i) const { return at(i); }
};
