// Byte arrays of the PKCS#12 library: a copy-on-write buffer over a reference-counted block.
// Values of 16 bytes or fewer live inside the block, so small arrays cost one allocation.
#pragma once

#include <pfxlib/CTvObject.h>
#include <pfxlib/export.h>

#include <cstddef>
#include <cstdint>

namespace tev {

struct TvSharedBytes;

/// Copy-on-write byte buffer. Copies share the storage block until one side writes; every
/// modifying operation first gives the array a block of its own. Blocks are wiped when
/// released, so keys and passwords held here do not linger in freed memory.
class PFXLIB_API CTvByteArray : public CTvObject
{
public:
    /// Empty array (inline storage, capacity 16).
    CTvByteArray();
    /// Empty array with room for n bytes (inline when n <= 16). Throws CTvOutOfMemoryException.
    explicit CTvByteArray(std::uint32_t capacity);
    /// Copy of n bytes at p (p may be null when n is 0). Throws CTvOutOfMemoryException.
    CTvByteArray(const std::uint8_t* p, std::uint32_t n);
    /// Copying and assigning share the other's block.
    CTvByteArray(const CTvByteArray& other) noexcept;
    CTvByteArray& operator=(const CTvByteArray& other) noexcept;
    CTvByteArray(CTvByteArray&& other) noexcept;
    CTvByteArray& operator=(CTvByteArray&& other) noexcept;
    ~CTvByteArray() override;

    /// Bytes in use.
    std::uint32_t length() const { return length_; }
    /// Bytes the block can hold.
    std::uint32_t capacity() const;
    /// Read access to the bytes (valid until the array is next changed).
    const std::uint8_t* data() const;
    /// Write access: makes the block private first.
    std::uint8_t* mutableData();

    /// Gives the array a private block when the block is shared.
    void makeUnique();
    /// Makes room for n bytes in total (the block grows by one sixteenth more, in multiples of 8).
    /// Throws CTvOutOfMemoryException.
    void reserve(std::uint32_t n);
    /// Sets the length in use; n must not exceed the capacity (else CTvEndOfFileException).
    void setLength(std::uint32_t n);
    /// Makes the array private and empty, its heap data released.
    void clear();

    /// Appends the other array's bytes / n bytes at p.
    void append(const CTvByteArray& other);
    void append(const std::uint8_t* p, std::uint32_t n);
    /// Reverses the bytes in place.
    void reverse();
    /// The byte at i; i at or beyond the length throws CTvEndOfFileException.
    std::uint8_t byteAt(std::uint32_t i) const;
    /// Ordering by length first: 0 for the same block or equal bytes; an array with fewer bytes is
    /// less; equal lengths compare as unsigned bytes. Returns <0, 0 or >0.
    int compare(const CTvByteArray& other) const;
    /// Continues a CRC-32 (IEEE 802.3, reflected) over the contents from a running value.
    std::uint32_t crc32Update(std::uint32_t running) const;

private:
    void release() noexcept;

    TvSharedBytes* block_;
    std::uint32_t length_ = 0;
    std::uint8_t flags_ = 0;
};

/// CRC-32 of n bytes (initial value all ones, result inverted).
PFXLIB_API std::uint32_t tevCrc32(const void* p, std::size_t n);
/// Continues a CRC-32 register (no pre- or post-inversion).
PFXLIB_API std::uint32_t tevCrc32Update(std::uint32_t reg, const void* p, std::size_t n);

} // namespace tev
