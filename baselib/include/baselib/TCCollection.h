// Owning collection of objects of one class, over the untyped pointer collection.
#pragma once

#include <baselib/TCNSCollection.h>

#include <type_traits>

/// Owns its items: releasing one runs its (virtual) destructor, and the collection's destruction
/// releases every item left in it. A free callback set on it (defNoFreeItemFunc, say) is asked
/// first, as for the untyped collection, so a collection can be made never to destroy its items.
template <class T> class TCCollection : public TCNSCollection
{
public:
    TCCollection(int limit, int delta) : TCNSCollection(limit, delta) {}
    ~TCCollection() override { shutDown(); }

    void freeItem(void* item) override
    {
        if (getOnFreeItem() != nullptr) {
            item = getOnFreeItem()(item);
        }
        delete static_cast<T*>(item);
    }
    /// A default-constructed T; null for a class without a default constructor.
    void* newItem() override
    {
        if constexpr (std::is_default_constructible_v<T>) {
            return new T();
        } else {
            return nullptr;
        }
    }

    /// The typed add: makes a T with newItem, inserts it with the virtual add and returns it. (The
    /// untyped add and getItem stay virtual with their void* results, so the typed forms carry
    /// names of their own.)
    T* addItem() { return static_cast<T*>(add()); }
    T* at(int i) const { return static_cast<T*>(TCNSCollection::at(i)); }
    /// The typed getItem: item i, made with newItem up to i when missing.
    T* itemAt(int i) { return static_cast<T*>(getItem(i)); }
    T* operator[](int i) const { return at(i); }
};
