// Fuzz target: key-material records read from arbitrary bytes: heap and inline buffers, key items
// with both size prefixes, enciphered buffers and their lists, S-blocks, signature values and
// identifiers. A record that reads writes back exactly the bytes it took and reads again equal; one
// that fails keeps no size. Records that read are deciphered and MACed as a container would.
#include <pkicore/keys/TCEncodedBuff.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/objects/TCIdentifier.h>

#include "fuzz_streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using kvo_fuzz::require;
using kvo_fuzz::Sink;
using kvo_fuzz::Source;

// Reads one record of type T (made by make) from the source and checks its written form.
template <typename T, typename Make, typename After> bool oneRecord(Source& src, Make make, After after)
{
    const std::size_t start = src.pos;
    std::unique_ptr<T> item = make();
    if (item->read(&Source::read, &src) != 0) {
        if constexpr (std::is_base_of_v<TCSBaseBuff, T>) {
            require(item->getSize() == 0);
        }
        return false;
    }
    Sink out;
    require(item->write(&Sink::write, &out) == 0);
    const std::size_t took = src.pos - start;
    require(out.bytes.size() == took && std::memcmp(out.bytes.data(), src.p + start, took) == 0);
    Source again{out.bytes.data(), out.bytes.size()};
    std::unique_ptr<T> copy = make();
    require(copy->read(&Source::read, &again) == 0 && again.pos == out.bytes.size());
    Sink out2;
    require(copy->write(&Sink::write, &out2) == 0 && out2.bytes == out.bytes);
    after(*item);
    return true;
}

// What a container does with an item it has read: deciphers it under the default key when it is
// marked enciphered, and MACs it.
void useItem(TCSBaseBuff& item)
{
    uint8_t mac[8] = {};
    item.makeHash(mac, nullptr, nullptr);
    if (item.encoded()) {
        item.decode(nullptr, nullptr);
    }
    item.crc32(0);
}

template <typename T> auto withFlags(uint8_t flags)
{
    return [flags] {
        auto item = std::make_unique<T>();
        item->setFlags(flags, true);
        return item;
    };
}

bool record(Source& src, uint8_t kind, uint8_t flags)
{
    switch (kind % 8) {
    case 0:
        return oneRecord<TCDynBuff>(src, withFlags<TCDynBuff>(flags), useItem);
    case 1:
        return oneRecord<TCStKey>(src, withFlags<TCStKey>(flags), useItem);
    case 2:
        return oneRecord<TCSBaseKey>(src, withFlags<TCSBaseKey>(flags), useItem);
    case 3:
        return oneRecord<TCEncodedBuff>(src, withFlags<TCEncodedBuff>(flags), useItem);
    case 4:
        return oneRecord<TCSBlock>(src, withFlags<TCSBlock>(flags), [](TCSBlock& sb) {
            uint8_t unpacked[128];
            if (sb.get() != nullptr) {
                // Entries are nibbles: packing them again gives the stored bytes.
                std::memcpy(unpacked, sb.get(), sizeof unpacked);
                TCSBlock again;
                again.set(unpacked);
                require(std::memcmp(again.buffPtr(), sb.buffPtr(), 64) == 0);
            }
            sb.initID();
            useItem(sb);
        });
    case 5:
        return oneRecord<TKvoSign>(
            src, [] { return std::make_unique<TKvoSign>(); }, useItem);
    case 6:
        return oneRecord<TCIdentifier>(src, withFlags<TCIdentifier>(flags),
                                       [](TCIdentifier& id) { id.getIn64(); });
    default:
        return oneRecord<TCEncodedBuffList>(
            src, [] { return std::make_unique<TCEncodedBuffList>(); },
            [](TCEncodedBuffList& list) {
                for (int i = 0; i < list.getCount(); ++i) {
                    list.at(i)->crc32(0);
                }
                list.decode(nullptr, nullptr);
            });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each record: a kind byte, a flag byte (size prefix and enciphered marks), then its stream
    // form; records follow one another until one fails or the input ends.
    if (size > 1 << 16) {
        return 0;
    }
    Source src{data, size};
    while (src.size - src.pos >= 2) {
        const uint8_t kind = data[src.pos];
        const uint8_t flags = data[src.pos + 1];
        src.pos += 2;
        if (!record(src, kind, flags)) {
            break;
        }
    }
    return 0;
}
