// Storage of the XML tree's elements, attributes and the elements' lists: a parse makes and a
// tree's end frees them by the hundred thousand, so they come from fixed-size slots kept for reuse
// instead of the general heap. Under the address sanitizer the general heap serves, so its checks
// still see every object.
#pragma once

#include <baselib/TCNSCollection.h>
#include <baselib/TCNSSortedCollection.h>

#include <cstddef>

namespace kvo::xml {

/// Storage for one object of `size` bytes (any size; only small ones come from slots).
void* poolAllocate(std::size_t size);
/// Gives back what poolAllocate(size) gave.
void poolRelease(void* p, std::size_t size) noexcept;

/// TCNSCollection::resizeSlots over the slot storage.
void** poolResizeSlots(void** block, int& capacity, int slots);

/// A collection (Base: TCNSCollection or TCNSSortedCollection) that lives in slot storage and
/// keeps its item slots there.
template <class Base> class SlotCollection final : public Base
{
public:
    using Base::Base;
    // The slots go back here: the base destructor would hand them to the general heap.
    ~SlotCollection() override { this->shutDown(); }

    static void* operator new(std::size_t size) { return poolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { poolRelease(p, size); }

protected:
    void** resizeSlots(void** block, int& capacity, int slots) override
    {
        return poolResizeSlots(block, capacity, slots);
    }
};

} // namespace kvo::xml
