// Stream forms of strings and string lists: the string record and the "LSCT"/"RTST" list form.
#include <baselib/string_streams.h>

#include <baselib/TCBaseIOStream.h>
#include <baselib/TCStringList.h>
#include <baselib/status_codes.h>

#include <baselib/byte_order.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using kvo::bytes::loadLe32;
using kvo::bytes::storeLe32;

// Writes and reads strings and string lists in a tagged binary form. A string record is a 4-byte
// little-endian length followed by that many bytes, with no terminator. A list is the list tag, a
// 4-byte element count, and then an element tag and a string record for each element. Reading
// follows the same order, so the string code does the inner work of the list code, and either
// reports failure as soon as a tag, length or byte count does not match.
constexpr char kListTag[4] = {'L', 'S', 'C', 'T'};
constexpr char kElementTag[4] = {'R', 'T', 'S', 'T'};
// Record bytes are gathered in pieces of this size when the stream cannot say how much it holds.
constexpr unsigned kReadPiece = 64 * 1024;

bool readTag(TCBaseIOStream* s, const char (&tag)[4])
{
    char in[4];
    return s->read(in, 4) == 4 && std::memcmp(in, tag, 4) == 0;
}

// The bytes the stream still holds past its position, when it can tell (memory and file streams).
bool bytesLeft(TCBaseIOStream* s, uint64_t& left)
{
    const long pos = s->currPos();
    // A negative position means the stream cannot tell, so left stays unset and callers must not
    // use it.
    if (pos < 0) {
        return false;
    }
    const uint64_t len = s->length();
    left = len > static_cast<uint64_t>(pos) ? len - static_cast<uint64_t>(pos) : 0;
    return true;
}

} // namespace

int TCString::strmWrite(TCBaseIOStream* s) const
{
    if (s == nullptr) {
        return bxl::kHeaderWrite;
    }
    uint8_t len[4];
    storeLe32(len, length());
    if (s->write(len, 4) != 4) {
        return bxl::kHeaderWrite;
    }
    if (length() > 0 && s->write(c_str(), length()) != static_cast<int>(length())) {
        return bxl::kHeaderWrite;
    }
    return 0;
}

int TCString::strmRead(TCBaseIOStream* s)
{
    if (s == nullptr) {
        return bxl::kHeaderRead;
    }
    uint8_t lenBytes[4];
    if (s->read(lenBytes, 4) != 4) {
        return bxl::kHeaderRead;
    }
    const uint32_t len = loadLe32(lenBytes);
    if (len == 0) {
        return 0;
    }
    uint64_t left = 0;
    // The claimed length is checked before anything is allocated. With 10 bytes left, a record
    // claiming 4000 is refused here. The upper bound keeps len within the int that setLength
    // takes.
    if ((bytesLeft(s, left) && len > left) || len > 0x7FFFFFFFu) {
        return bxl::kHeaderRead;
    }
    try {
        std::string text;
        // A stream of unknown size may claim far more than it has, so memory grows only as bytes
        // arrive. A length of 150000 is read as 65536, 65536 and 18928 bytes.
        for (uint32_t done = 0; done < len;) {
            const unsigned piece = len - done < kReadPiece ? len - done : kReadPiece;
            text.resize(done + piece);
            if (s->read(text.data() + done, piece) != static_cast<int>(piece)) {
                return bxl::kHeaderRead;
            }
            done += piece;
        }
        // This string is first touched here, after the whole record has arrived, so a short read
        // leaves the old text in place.
        allocate(len, false);
        std::memcpy(bufferPtr(), text.data(), len);
        setLength(static_cast<int>(len));
    } catch (...) {
        return bxl::kHeaderRead;
    }
    return 0;
}

int writeString(TCBaseIOStream* stream, TCString* s)
{
    return s != nullptr ? s->strmWrite(stream) : bxl::kHeaderWrite;
}

int readString(TCBaseIOStream* stream, TCString* s)
{
    return s != nullptr ? s->strmRead(stream) : bxl::kHeaderRead;
}

bool TCStringList::writeToStream(TCBaseIOStream* s) const
{
    if (s == nullptr) {
        return false;
    }
    uint8_t count[4];
    storeLe32(count, static_cast<uint32_t>(this->count()));
    if (s->write(kListTag, 4) != 4 || s->write(count, 4) != 4) {
        return false;
    }
    for (int i = 0; i < this->count(); ++i) {
        if (s->write(kElementTag, 4) != 4 || at(i)->strmWrite(s) != 0) {
            return false;
        }
    }
    return true;
}

bool TCStringList::appendFromStream(TCBaseIOStream* s)
{
    if (s == nullptr || !readTag(s, kListTag)) {
        return false;
    }
    uint8_t countBytes[4];
    if (s->read(countBytes, 4) != 4) {
        return false;
    }
    // Elements are added one by one as they are read, so a hostile count costs nothing beyond the
    // bytes that are really there.
    const uint32_t n = loadLe32(countBytes);
    try {
        for (uint32_t i = 0; i < n; ++i) {
            if (!readTag(s, kElementTag)) {
                return false;
            }
            // The pointer owns the element until its record is read in full, so an early return
            // frees it.
            std::unique_ptr<TCString> element(createString());
            if (!element || element->strmRead(s) != 0) {
                return false;
            }
            insert(element.release());
        }
    } catch (...) {
        // Elements inserted before a failure stay in the list; false does not mean that nothing
        // was added.
        return false;
    }
    return true;
}

bool TCStringList::readFromStream(TCBaseIOStream* s)
{
    freeAll();
    return appendFromStream(s);
}
