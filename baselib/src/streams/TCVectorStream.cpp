// Vector files: header, items, and the vector's file slots.
#include <baselib/TCVectorStream.h>

#include "files_impl.h"
#include <baselib/byte_order.h>

#include <baselib/TCVector.h>
#include <baselib/crc32.h>
#include <baselib/file_handles.h>

#include <platform/file_system.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using namespace baselib_files;

namespace {

// Stores a vector as a fixed header followed by its raw item bytes, and reads it back through
// transfer functions the caller supplies. Saving fills the header from the vector, seals it with a
// checksum and sends header and items as two transfers. Loading checks the header first, because
// its item size and count decide how many bytes are asked for next. Items are gathered in a
// separate buffer and reach the vector once their own checksum agrees.
constexpr uint8_t kSignature[4] = {'M', 'S', 'F', 'C'};
// Bytes 0 to 13: signature 4, id 2, item size 2, count 2, items' checksum 4. The header's own
// checksum sits at 14, outside the range, because storing it would otherwise change the value
// being checked.
constexpr unsigned kHeaderCrcBytes = 14;
constexpr uint32_t kHeaderCrcStart = 1;
constexpr uint32_t kDataCrcStart = 0xFFFFFFFFu;
// Items are gathered in pieces of this size, so memory follows the bytes that actually arrive.
constexpr unsigned kReadPiece = 64 * 1024;

void* handleAsUser(int h)
{
    // The pointer only carries the handle's number; readFileCbk and writeFileCbk cast it back
    // through intptr_t, and it must not be dereferenced.
    return reinterpret_cast<void*>(static_cast<intptr_t>(h));
}

} // namespace

void TCVectorStreamHeader::store16(unsigned at, uint16_t v)
{
    kvo::bytes::storeLe16(bytes_ + at, v);
}

void TCVectorStreamHeader::store32(unsigned at, uint32_t v)
{
    kvo::bytes::storeLe32(bytes_ + at, v);
}

void TCVectorStreamHeader::clear()
{
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, kSignature, sizeof kSignature);
}

bool TCVectorStreamHeader::setVector(const TCVector& v, short id)
{
    // Clearing comes before the range check, so a refused vector leaves a bare signature instead
    // of the previous vector's fields.
    clear();
    const int size = v.getItemSize();
    const int count = v.getCount();
    // Both fields are 16 bits wide. A count of 65536 would be stored as 0, so it is refused.
    if (size < 0 || size > 0xFFFF || count < 0 || count > 0xFFFF) {
        return false;
    }
    store16(4, static_cast<uint16_t>(id));
    store16(6, static_cast<uint16_t>(size));
    store16(8, static_cast<uint16_t>(count));
    // Multiplied as unsigned: 65535 * 65535 = 4294836225 still fits 32 bits but would overflow an
    // int.
    const uint32_t bytes = static_cast<uint32_t>(size) * static_cast<uint32_t>(count);
    store32(10, zCrc32c(v.getItems(), bytes, kDataCrcStart));
    return true;
}

uint32_t TCVectorStreamHeader::crc() const
{
    return zCrc32c(bytes_, kHeaderCrcBytes, kHeaderCrcStart);
}

bool TCVectorStreamHeader::verify() const
{
    return std::memcmp(bytes_, kSignature, sizeof kSignature) == 0 && headerCrc() == crc();
}

bool TCVectorStreamHeader::write(TCWriteTransferFunc fn, void* user)
{
    // Computed last, since any later store into bytes 0 to 13 would make verify() fail.
    store32(14, crc());
    return fn != nullptr && fn(user, bytes_, kSize) == static_cast<int>(kSize);
}

int TCVectorStreamHeader::read(TCReadTransferFunc fn, void* user, short id)
{
    // A short read leaves the held header as it was; a header of full length replaces it even if
    // it then fails the check.
    uint8_t in[kSize];
    if (fn == nullptr || fn(user, in, kSize) != static_cast<int>(kSize)) {
        return kErrShortRead;
    }
    std::memcpy(bytes_, in, kSize);
    // An id of 0 accepts any stored id. Others are compared as unsigned 16-bit values, so -1
    // matches a stored 65535.
    if (!verify() || (id != 0 && dataId() != static_cast<uint16_t>(id))) {
        return kErrFormat;
    }
    return 0;
}

int TCVectorStream::writeVector(const TCVector& v, TCWriteTransferFunc fn, void* user, short id)
{
    if (!header_.setVector(v, id)) {
        return bxl::kBadDataSize;
    }
    // This also fails for a null fn, which is why the item transfer below calls fn unchecked.
    if (!header_.write(fn, user)) {
        return kErrShortWrite;
    }
    const uint32_t bytes = header_.dataSize();
    if (bytes > 0 && fn(user, v.getItems(), bytes) != static_cast<int>(bytes)) {
        return kErrShortWrite;
    }
    return 0;
}

int TCVectorStream::readVector(TCVector& v, TCReadTransferFunc fn, void* user, short id)
{
    const int rc = header_.read(fn, user, id);
    if (rc != 0) {
        return rc;
    }
    if (header_.itemSize() != v.getItemSize()) {
        return kErrFormat;
    }
    if (header_.empty()) {
        v.removeAll();
        return 0;
    }
    const uint32_t total = header_.dataSize();
    std::vector<uint8_t> data;
    try {
        for (uint32_t done = 0; done < total;) {
            // For 150000 bytes the pieces are 65536, 65536 and 18928.
            const unsigned piece = total - done < kReadPiece ? total - done : kReadPiece;
            data.resize(done + piece);
            if (fn(user, data.data() + done, piece) != static_cast<int>(piece)) {
                return kErrShortRead;
            }
            done += piece;
        }
        if (zCrc32c(data.data(), total, kDataCrcStart) != header_.dataCrc()) {
            return kErrFormat;
        }
        v.setCount(header_.itemCount());
        // The copy below writes total bytes, so the vector must really have taken the full count.
        if (v.getCount() != header_.itemCount()) {
            return kErrFormat;
        }
    } catch (...) {
        // Out of memory, or a count the vector refuses: the vector keeps what it held.
        return kErrFormat;
    }
    if (total > 0) {
        std::memcpy(v.getItems(), data.data(), total);
    }
    return 0;
}

int loadVectorFile(TCVector& v, const char* name, short id)
{
    const int h = openRegularFile(name, kFlagsReadExclusive);
    if (h < 0) {
        return h;
    }
    TCVectorStream stream;
    // The result is held so that the handle is closed after a failed read too.
    const int rc = stream.readVector(v, readFileCbk, handleAsUser(h), id);
    closeFile(h);
    return rc;
}

int saveVectorFile(const TCVector& v, const char* name, short id)
{
    return saveFileAtomic(name, kFlagsWriteExclusive, [&](int h) {
        TCVectorStream stream;
        return stream.writeVector(v, writeFileCbk, handleAsUser(h), id);
    });
}

int TCVector::fileLoad(const char* path, short id)
{
    return loadVectorFile(*this, path, id);
}

int TCVector::fileSave(const char* path, short id)
{
    return saveVectorFile(*this, path, id);
}
