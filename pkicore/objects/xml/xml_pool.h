// Storage of the XML tree's elements, attributes and the elements' lists: a parse makes and a
// tree's end frees them by the hundred thousand, so they do not come from the general heap. What a
// parse makes is laid out one after another in the parse's own document store; what is made outside
// a parse comes from fixed-size slots kept for reuse. Under the address sanitizer the general heap
// serves, so its checks still see every object.
#pragma once

#include <baselib/TCNSCollection.h>
#include <baselib/TCNSSortedCollection.h>
#include <pkicore/export.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace kvo::xml {

/// Storage for one object of `size` bytes (any size; only small ones come from slots).
void* poolAllocate(std::size_t size);
/// Gives back what poolAllocate(size) gave.
void poolRelease(void* p, std::size_t size) noexcept;

/// While one lives on a thread, the storage that thread takes comes from a document store of its
/// own, one object after another in the order they are made, so a tree is built and later freed
/// by walking its memory forward. Objects of the store are given back one by one as usual, but
/// without touching their memory; the store's blocks go back for reuse once the last of its objects
/// has gone (so an element kept from a freed document keeps the document's blocks). Scopes nest:
/// an inner one opens a store of its own.
class DocumentScope
{
public:
    DocumentScope();
    ~DocumentScope();
    DocumentScope(const DocumentScope&) = delete;
    DocumentScope& operator=(const DocumentScope&) = delete;

private:
    void* outer_;
    void* own_;
};

/// Document stores alive in the process (scopes open, or objects of ended scopes still alive); -1
/// in builds where the general heap serves.
PKICORE_TEST_API long documentStoresAlive();

/// While one lives on a thread, the storage that thread gives back is gathered and handed over in
/// one step when the outermost one ends: a tree's end gives back every slot it held.
class ReleaseBatch
{
public:
    ReleaseBatch() noexcept;
    ~ReleaseBatch();
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;
};

/// TCNSCollection::resizeSlots over the slot storage.
void** poolResizeSlots(void** block, int& capacity, int slots);

/// A collection (Base: TCNSCollection or TCNSSortedCollection) that keeps its item slots in slot
/// storage, made in storage its owner holds: deleting it runs its destructor and leaves that
/// storage to the owner. The first Embedded slots are part of the collection itself, so a short
/// list takes no storage of its own.
template <class Base, int Embedded = 0> class SlotCollection final : public Base
{
public:
    // The slots go back here: the base destructor would hand them to the general heap.
    ~SlotCollection() override { this->shutDown(); }

    /// Makes the collection in storage (at least the size and alignment of the class).
    template <class... Args> static SlotCollection* makeIn(void* storage, Args... args)
    {
        return ::new (storage) SlotCollection(args...);
    }

    static void* operator new(std::size_t size) = delete;
    static void operator delete(SlotCollection* p, std::destroying_delete_t) noexcept
    {
        p->~SlotCollection();
    }

    /// The item slots, valid for getCount() entries.
    void** slots() const { return this->items(); }

protected:
    void** resizeSlots(void** block, int& capacity, int slots) override
    {
        if constexpr (Embedded > 0) {
            if (block == nullptr || block == embedded_.data()) {
                if (slots == 0) {
                    capacity = 0;
                    return nullptr;
                }
                if (slots <= Embedded) {
                    // Growing takes the whole embedded room; shrinking reports exactly what was
                    // asked, as the general version does.
                    capacity = slots > capacity ? Embedded : slots;
                    return embedded_.data();
                }
                // Out of the embedded room: the slots move to slot storage; the embedded ones
                // are not given back anywhere.
                const int held = block != nullptr ? capacity : 0;
                int room = 0;
                void** fresh = poolResizeSlots(nullptr, room, slots > 2 * held ? slots : 2 * held);
                if (held > 0) {
                    std::memcpy(fresh, block, static_cast<std::size_t>(held) * sizeof(void*));
                }
                capacity = room;
                return fresh;
            }
        }
        return poolResizeSlots(block, capacity, slots);
    }

private:
    using Base::Base;

    struct NoSlots
    {
    };
    static constexpr std::size_t kRoom = Embedded > 0 ? static_cast<std::size_t>(Embedded) : 1;
    using EmbeddedSlots = std::conditional_t<(Embedded > 0), std::array<void*, kRoom>, NoSlots>;
    [[no_unique_address]] EmbeddedSlots embedded_{};
};

} // namespace kvo::xml
