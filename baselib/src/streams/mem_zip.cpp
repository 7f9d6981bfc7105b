// In-memory compressed container over zlib's raw deflate: the header, the stored-data fallback and
// the result codes are the container's own; zlib only makes and reads the RFC 1951 payload.
#include <baselib/mem_zip.h>

#include <baselib/crc32.h>

#include <baselib/byte_order.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using kvo::bytes::loadLe16;
using kvo::bytes::loadLe32;
using kvo::bytes::storeLe16;
using kvo::bytes::storeLe32;

// The compressor keeps a 2 KB window to stay small, as the container always has; the expander takes
// any RFC 1951 stream, so it carries the full 32 KB window.
constexpr int kDeflateWindowBits = 11;
constexpr int kDeflateMemLevel = 4;
constexpr int kInflateWindowBits = 15;

int clampLevel(int level)
{
    if (level < 1) {
        return 1;
    }
    return level > 9 ? 9 : level;
}

} // namespace

struct TCMemZip
{
    z_stream strm{};
    bool ready = false;
    int level = 0;

    ~TCMemZip()
    {
        if (ready) {
            deflateEnd(&strm);
        }
    }

    // Prepares the deflate state for one call at `lvl`: made on first use, reset afterwards.
    bool prepare(int lvl)
    {
        if (ready && level != lvl) {
            deflateEnd(&strm);
            ready = false;
        }
        if (!ready) {
            strm = z_stream{};
            if (deflateInit2(&strm, lvl, Z_DEFLATED, -kDeflateWindowBits, kDeflateMemLevel,
                             Z_DEFAULT_STRATEGY) != Z_OK) {
                return false;
            }
            ready = true;
            level = lvl;
            return true;
        }
        return deflateReset(&strm) == Z_OK;
    }
};

struct TCMemUnzip
{
    z_stream strm{};
    bool ready = false;

    ~TCMemUnzip()
    {
        if (ready) {
            inflateEnd(&strm);
        }
    }

    bool prepare()
    {
        if (!ready) {
            strm = z_stream{};
            if (inflateInit2(&strm, -kInflateWindowBits) != Z_OK) {
                return false;
            }
            ready = true;
            return true;
        }
        return inflateReset(&strm) == Z_OK;
    }
};

extern "C" {

TCMemZip* zipCreate(void)
{
    return new (std::nothrow) TCMemZip();
}

void zipDestroy(TCMemZip* z)
{
    delete z;
}

int zipCompressMem(TCMemZip* z, const void* in, int inLen, void* out, int outLen, int level)
{
    if (outLen <= ZIP_HEADER_SIZE || out == nullptr || inLen < 0 || (in == nullptr && inLen > 0)) {
        return -1;
    }
    auto* dst = static_cast<uint8_t*>(out);
    const uint32_t crc = zCrc32(in, inLen);
    const int room = outLen - ZIP_HEADER_SIZE;

    // The deflate stream is kept only when it is strictly shorter than the data, so it is given at most
    // inLen - 1 bytes: running out of room there means "store".
    int method = ZIP_METHOD_STORED;
    int payload = 0;
    if (inLen > 1 && z != nullptr && z->prepare(clampLevel(level))) {
        const int limit = room < inLen - 1 ? room : inLen - 1;
        z_stream& s = z->strm;
        s.next_in = static_cast<Bytef*>(const_cast<void*>(in));
        s.avail_in = static_cast<uInt>(inLen);
        s.next_out = dst + ZIP_HEADER_SIZE;
        s.avail_out = static_cast<uInt>(limit);
        int rc = Z_OK;
        while (rc == Z_OK && s.avail_out > 0) {
            rc = deflate(&s, Z_FINISH);
        }
        if (rc == Z_OK) {
            // The room is used up, which zlib also reports when the stream fills it exactly: one
            // more call with a spare byte ends the stream without writing to it in that case.
            Bytef spare = 0;
            s.next_out = &spare;
            s.avail_out = 1;
            rc = deflate(&s, Z_FINISH);
            if (s.avail_out == 0) {
                rc = Z_BUF_ERROR;
            }
        }
        if (rc == Z_STREAM_END) {
            method = ZIP_METHOD_DEFLATE;
            payload = static_cast<int>(s.total_out);
        }
        s.next_in = nullptr;
        s.next_out = nullptr;
    }
    if (method == ZIP_METHOD_STORED) {
        if (inLen > room) {
            // Neither form fits: nothing is presented as a container.
            return -1;
        }
        if (inLen > 0) {
            std::memmove(dst + ZIP_HEADER_SIZE, in, static_cast<size_t>(inLen));
        }
        payload = inLen;
    }
    storeLe16(dst, static_cast<unsigned>(method));
    storeLe32(dst + 2, crc);
    return ZIP_HEADER_SIZE + payload;
}

int zipCompressMemSmp(const void* in, int inLen, void* out, int outLen, int level)
{
    TCMemZip* z = zipCreate();
    if (z == nullptr) {
        return -1;
    }
    const int rc = zipCompressMem(z, in, inLen, out, outLen, level);
    zipDestroy(z);
    return rc;
}

TCMemUnzip* unzipCreate(void)
{
    return new (std::nothrow) TCMemUnzip();
}

void unzipDestroy(TCMemUnzip* u)
{
    delete u;
}

int zipExtractMem(TCMemUnzip* u, const void* in, int inLen, void* out, int outLen)
{
    if (in == nullptr || inLen < ZIP_HEADER_SIZE || outLen < 0 || (out == nullptr && outLen > 0)) {
        return ZIP_DATA_ERROR;
    }
    const auto* src = static_cast<const uint8_t*>(in);
    const unsigned method = loadLe16(src);
    const uint32_t stored = loadLe32(src + 2);
    const auto* payload = src + ZIP_HEADER_SIZE;
    const int payloadLen = inLen - ZIP_HEADER_SIZE;
    auto* dst = static_cast<uint8_t*>(out);

    int written = 0;
    if (method == ZIP_METHOD_STORED) {
        if (payloadLen > outLen) {
            return ZIP_DATA_ERROR;
        }
        if (payloadLen > 0) {
            std::memmove(dst, payload, static_cast<size_t>(payloadLen));
        }
        written = payloadLen;
    } else if (method == ZIP_METHOD_DEFLATE) {
        if (u == nullptr || !u->prepare()) {
            return ZIP_MEM_ERROR;
        }
        z_stream& s = u->strm;
        s.next_in = const_cast<Bytef*>(payload);
        s.avail_in = static_cast<uInt>(payloadLen);
        s.next_out = dst;
        s.avail_out = static_cast<uInt>(outLen);
        int rc = Z_OK;
        while (rc == Z_OK) {
            rc = inflate(&s, Z_FINISH);
        }
        written = static_cast<int>(s.total_out);
        s.next_in = nullptr;
        s.next_out = nullptr;
        if (rc == Z_MEM_ERROR) {
            return ZIP_MEM_ERROR;
        }
        // Anything short of the final block's end is damage, truncation or too little room.
        if (rc != Z_STREAM_END) {
            return ZIP_DATA_ERROR;
        }
    } else {
        // An unknown method is a damaged container even when its CRC field happens to be that of no data.
        return ZIP_DATA_ERROR;
    }
    return zCrc32(dst, written) == stored ? ZIP_OK : ZIP_DATA_ERROR;
}

int zipExtractMemSmp(const void* in, int inLen, void* out, int outLen)
{
    TCMemUnzip* u = unzipCreate();
    if (u == nullptr) {
        return ZIP_MEM_ERROR;
    }
    const int rc = zipExtractMem(u, in, inLen, out, outLen);
    unzipDestroy(u);
    return rc;
}

} // extern "C"
