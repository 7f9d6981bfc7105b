// Fuzz target: the key layer's stored items read from arbitrary bytes: a domain parameter set, a
// private key and a container item list of each type. What reads writes back exactly the bytes it
// took; what fails leaves nothing behind. Keys that read are deciphered, MACed and identified as a
// container would; certificates and requests are found by their identifiers, copied, and the
// certificates chained and searched for a root.
#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/objects/x509/TCXCertsChain.h>

#include "fuzz_streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using kvo_fuzz::require;
using kvo_fuzz::Sink;
using kvo_fuzz::Source;

void requireExact(const Source& src, std::size_t start, const Sink& out)
{
    const std::size_t took = src.pos - start;
    require(out.bytes.size() == took && std::memcmp(out.bytes.data(), src.p + start, took) == 0);
}

bool parameters(Source& src)
{
    const std::size_t start = src.pos;
    std::unique_ptr<TCBaseDomainPars> pars(readDomainPars(&Source::read, &src));
    if (pars == nullptr) {
        return false;
    }
    Sink out;
    require(pars->write(&Sink::write, &out) == 0);
    requireExact(src, start, out);
    std::unique_ptr<TCBaseDomainPars> dup(pars->duplicate());
    Sink again;
    require(dup != nullptr && dup->write(&Sink::write, &again) == 0 && again.bytes == out.bytes);
    if (auto* d = dynamic_cast<TCDSTUDomainPars*>(pars.get()); d != nullptr) {
        __Kvo_CDSTUDomainParamsSB rec;
        d->getDSTUAPIParams(&rec);
        d->getDSSize();
    }
    return true;
}

bool privateKey(Source& src)
{
    const std::size_t start = src.pos;
    TCPrivateKey key;
    if (key.read(&Source::read, &src) != 0) {
        require(key.getSize() == 0 && key.getDomainPars() == nullptr);
        return false;
    }
    Sink out;
    require(key.write(&Sink::write, &out) == 0);
    requireExact(src, start, out);
    TCPrivateKey copy(key);
    Sink again;
    require(copy.write(&Sink::write, &again) == 0 && again.bytes == out.bytes);
    uint32_t crc = 0;
    key.decodeKeys(nullptr, nullptr, &crc);
    key.initID(nullptr);
    __Kvo_CDSTUDomainKey rec;
    key.getAPIKeys(&rec);
    return true;
}

TCSBaseBuff* makeDyn(int, void*)
{
    return new TCDynBuff();
}

bool itemList(Source& src, uint8_t type)
{
    const std::size_t start = src.pos;
    TCSBaseKeysList list(type);
    list.setExtCerator(&makeDyn, nullptr);
    if (list.read(&Source::read, &src) != 0) {
        require(list.getCount() == 0);
        return false;
    }
    Sink out;
    require(list.write(&Sink::write, &out) == 0);
    // A list read with no items writes nothing: only its header was taken.
    if (list.getCount() != 0) {
        requireExact(src, start, out);
    }
    const uint8_t t = list.getType();
    if (t == KVO_LIST_CERTS || t == KVO_LIST_REQUESTS) {
        for (int i = 0; i < list.getCount(); ++i) {
            // Each item decoded its object: the first item of its identifier is this one or an
            // earlier one.
            const int at = list.indexById(*list.at(i)->getID());
            require(at >= 0 && at <= i);
            require((t == KVO_LIST_CERTS) == (list.asX509(i) != nullptr));
            list.asTKvo509Req(i);
        }
        TCSBaseKeysList copy;
        Sink again;
        require(copy.copy(list) == 0 && copy.write(&Sink::write, &again) == 0 && again.bytes == out.bytes);
        if (t == KVO_LIST_CERTS && list.getCount() != 0) {
            TCXCertsChain chain;
            list.loadChain(&chain, list.asX509(list.getCount() - 1));
            list.findCARootRec(list.asX509(0), false);
            list.findCARootRec(nullptr, true);
        }
    }
    uint8_t mac[8] = {};
    list.makeHash(mac, nullptr, nullptr);
    list.decode(nullptr, nullptr);
    list.crc32(0);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A selector byte, then the item's stream form: 0 parameters, 1 a private key, 2-9 a list
    // (its own type byte follows; the selector names the list's initial type).
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    Source src{data + 1, size - 1};
    const uint8_t sel = data[0] % 10;
    if (sel == 0) {
        parameters(src);
    } else if (sel == 1) {
        privateKey(src);
    } else {
        itemList(src, static_cast<uint8_t>(sel - 1));
    }
    return 0;
}
