// The key container's native stream: its sections written and read in order under one MAC, the
// items enciphered under the container key, the file back-end over whole-file reads and atomic
// writes, and loading from and saving to a memory stream.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algbridge/algbridge.h>
#include <baselib/TCMemoryIOStream.h>
#include <baselib/byte_order.h>
#include <pkicore/keys/key_defaults.h>
#include <platform/secure_zero.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "container_file_impl.h"
#include "keys_impl.h"

namespace {

// The lists whose items are enciphered, in the order of encipherment.
constexpr uint8_t kCipheredLists[] = {KVO_LIST_NEW_KEYS, KVO_LIST_KEYS, KVO_LIST_STORAGE_KEYS,
                                      KVO_LIST_SBLOCKS, KVO_LIST_PREV_KA_KEYS};

void* streamUser(TCMemoryIOStream& stream)
{
    return static_cast<TCBaseIOStream*>(&stream);
}

// The MAC of the plain sections, computed as they are written: the many small writes are staged
// in a fixed buffer and handed to the provider's MAC context a buffer at a time, so no copy of the
// whole container (certificates included) is collected, grown and given back on every load and
// save. The staged bytes include plain keys and are wiped.
class SectionMac
{
public:
    SectionMac(const uint8_t* key, const uint8_t* sblock)
    {
        if (Kvo_CSPImitCreateCtx(&ctx_, sblock, key) != 0) {
            ctx_ = 0;
        } else if (Kvo_CSPImitBegin(ctx_) != 0) {
            destroy();
        }
    }
    ~SectionMac()
    {
        kvo::platform::secureZero(staged_, sizeof staged_);
        destroy();
    }
    SectionMac(const SectionMac&) = delete;
    SectionMac& operator=(const SectionMac&) = delete;

    bool ready() const { return ctx_ != 0; }

    // A write function of the section writers: all n bytes taken, or 0 on a failure.
    static int feed(void* self, const void* data, unsigned n)
    {
        auto* m = static_cast<SectionMac*>(self);
        if (n == 0) {
            return 0;
        }
        if (data == nullptr || !m->ready()) {
            return 0;
        }
        const auto* p = static_cast<const uint8_t*>(data);
        if (m->used_ + n > sizeof m->staged_) {
            if (!m->flush()) {
                return 0;
            }
            if (n > sizeof m->staged_) {
                return Kvo_CSPImitUpdate(m->ctx_, p, n) == 0 ? static_cast<int>(n) : 0;
            }
        }
        std::memcpy(m->staged_ + m->used_, p, n);
        m->used_ += n;
        return static_cast<int>(n);
    }

    bool finish(uint8_t* mac)
    {
        uint32_t len = 8;
        return ready() && flush() && Kvo_CSPImitFinal(ctx_, mac, &len) == 0 && len == 8;
    }

private:
    bool flush()
    {
        const bool ok = used_ == 0 || Kvo_CSPImitUpdate(ctx_, staged_, used_) == 0;
        used_ = 0;
        return ok;
    }
    void destroy()
    {
        if (ctx_ != 0) {
            Kvo_CSPImitDestroyCtx(ctx_);
            ctx_ = 0;
        }
    }

    CSPHandle ctx_ = 0;
    unsigned used_ = 0;
    uint8_t staged_[4096] = {};
};

} // namespace

using kvo::keys::kListSections;
using kvo::keys::ListSection;

// ---- The native stream.

KvoStatus TCBaseUserKeysContext::write(KvoWriteFn write, void* user)
{
    setupFlags();
    header_.size = TCBaseUserKeysFileHeader::kSize;
    header_.crc = header_.computeCrc();
    uint8_t bytes[TCBaseUserKeysFileHeader::kSize];
    header_.store(bytes);
    if (!kvo::keys::writeExact(write, user, bytes, sizeof bytes)) {
        return KVO_E_WRITE;
    }
    return writeData(write, user);
}

KvoStatus TCBaseUserKeysContext::writeData(KvoWriteFn write, void* user)
{
    setupFlags();
    if (signPars_ != nullptr && signPars_->write(write, user) != 0) {
        return KVO_E_WRITE;
    }
    if (encodePars_ != nullptr && encodePars_->write(write, user) != 0) {
        return KVO_E_WRITE;
    }
    if (checkFlags(KVO_CTX_SBLOCK)) {
        const KvoStatus st = sblock_.write(write, user);
        if (st != 0) {
            return st;
        }
    }
    for (const ListSection& s : kListSections) {
        const KvoStatus st = list(s.type)->write(write, user);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

KvoStatus TCBaseUserKeysContext::read(KvoReadFn read, void* user)
{
    clear();
    uint8_t bytes[TCBaseUserKeysFileHeader::kSize];
    if (!kvo::keys::readExact(read, user, bytes, 4)) {
        return KVO_E_READ;
    }
    if (kvo::bytes::loadLe32(bytes) != TCBaseUserKeysFileHeader::kMagic) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (!kvo::keys::readExact(read, user, bytes + 4, 2)) {
        return KVO_E_READ;
    }
    // The system writes 36 only; any other size is not a header this reader can place.
    if (kvo::bytes::loadLe16(bytes + 4) != TCBaseUserKeysFileHeader::kSize) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (!kvo::keys::readExact(read, user, bytes + 6, TCBaseUserKeysFileHeader::kSize - 6)) {
        return KVO_E_READ;
    }
    if (!TCBaseUserKeysFileHeader::verify(bytes, sizeof bytes)) {
        return KVO_E_NO_ITEM_CLASS;
    }
    header_.load(bytes);
    // Every native stream is taken as enciphered. A stored "key given by the caller" bit is not
    // trusted: only loadNP supplies a key, so a file can never skip the password check.
    header_.flags = (header_.flags | KVO_CTX_ENCODED) & ~KVO_CTX_GIVEN_KEY;
    const KvoStatus st = readSections(read, user);
    if (st != 0) {
        clear();
        return st;
    }
    return loaded();
}

KvoStatus TCBaseUserKeysContext::readSections(KvoReadFn read, void* user)
{
    if (checkFlags(KVO_CTX_SIGN_PARS)) {
        signPars_ = readDomainPars(read, user);
        if (signPars_ == nullptr) {
            return KVO_E_READ;
        }
    }
    if (checkFlags(KVO_CTX_ENCODE_PARS)) {
        encodePars_ = readDomainPars(read, user);
        if (encodePars_ == nullptr) {
            return KVO_E_READ;
        }
    }
    if (checkFlags(KVO_CTX_SBLOCK)) {
        const KvoStatus st = sblock_.read(read, user);
        if (st != 0) {
            return st;
        }
    }
    for (const ListSection& s : kListSections) {
        if (!checkFlags(s.bit)) {
            continue;
        }
        TCSBaseKeysList* l = list(s.type);
        const KvoStatus st = l->read(read, user);
        // A list must carry the type of its section: any other would put items where the
        // container does not look for them.
        if (st == 0 && l->typeByte() != s.type) {
            l->freeAll();
            l->setType(s.type);
            return KVO_E_NO_ITEM_CLASS;
        }
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

uint8_t* TCBaseUserKeysContext::makeHash(uint8_t* mac, TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (mac == nullptr) {
        return nullptr;
    }
    const uint8_t* k = dmmKey();
    if (key != nullptr) {
        if (key->getSize() < 32) {
            return nullptr;
        }
        k = key->buffPtr();
    }
    const uint8_t* sb = sblock != nullptr ? sblock->getUnpacked() : nullptr;
    SectionMac maker(k, sb);
    if (!maker.ready() || writeData(&SectionMac::feed, &maker) != 0 || !maker.finish(mac)) {
        return nullptr;
    }
    return mac;
}

KvoStatus TCBaseUserKeysContext::checkHash(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    uint8_t mac[8] = {};
    if (makeHash(mac, key, sblock) == nullptr) {
        return KVO_E_MAC_FAILED;
    }
    return std::memcmp(mac, header_.mac, sizeof mac) == 0 ? 0 : KVO_E_INTEGRITY;
}

KvoStatus TCBaseUserKeysContext::cipherItems(TCSBaseBuff* key, TCSBaseBuff* sblock, bool encrypt)
{
    const auto one = [&](TCSBaseBuff& item) -> KvoStatus {
        if (item.getSize() <= 0) {
            return 0;
        }
        return encrypt ? item.encode(key, sblock) : item.TCSBaseBuff::decode(key, sblock);
    };
    KvoStatus st = 0;
    if (checkFlags(KVO_CTX_ENCODE_PARS) && encodePars_ != nullptr && !encodePars_->borrowed() &&
        encodePars_->checkFlags(KVO_ALG_SBLOCK)) {
        st = one(encodePars_->sblock());
    }
    if (st == 0 && checkFlags(KVO_CTX_SBLOCK)) {
        st = one(sblock_);
    }
    for (const uint8_t t : kCipheredLists) {
        if (st != 0) {
            break;
        }
        st = encrypt ? list(t)->encode(key, sblock) : list(t)->decode(key, sblock);
        if (st == 0 && !encrypt && t == KVO_LIST_PREV_KA_KEYS) {
            setupDefKeyParameters(prevKeys_);
        }
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::encode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    uint8_t mac[8] = {};
    if (makeHash(mac, key, sblock) == nullptr) {
        return KVO_E_MAC_FAILED;
    }
    std::memcpy(header_.mac, mac, sizeof mac);
    header_.keyCheck = TCBaseUserKeysFileHeader::keyCheckOf(key != nullptr ? key->buffPtr() : dmmKey());
    const KvoStatus st = cipherItems(key, sblock, true);
    if (st == 0) {
        setFlags(KVO_CTX_ENCODED, true);
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::decode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (encoded()) {
        KvoStatus st = cipherItems(key, sblock, false);
        if (st == 0) {
            st = checkHash(key, sblock);
        }
        if (st != 0) {
            return st;
        }
        setFlags(KVO_CTX_ENCODED, false);
    }
    setupVolatileParams();
    return 0;
}

KvoStatus TCBaseUserKeysContext::duplicate(TCBaseUserKeysContext& target)
{
    if (&target == this) {
        return 0;
    }
    TCMemoryIOStream stream;
    KvoStatus st = write(&writeMemStrmCbk, streamUser(stream));
    if (st == 0) {
        stream.seek(0, 0);
        st = target.read(&readMemStrmCbk, streamUser(stream));
    }
    if (st != 0) {
        return st;
    }
    if (checkFlags(KVO_CTX_GIVEN_KEY)) {
        target.setCxtKey(key_);
    }
    target.setFlags(KVO_CTX_ENCODED, encoded());
    if (!target.encoded()) {
        target.setupVolatileParams();
    }
    return 0;
}

// ---- File back-end.

KvoStatus TCBaseUserKeysContext::readCtxData(const char* path, TCMemoryIOStream& stream)
{
    if (path == nullptr || path[0] == '\0' || !isFileName(path)) {
        return KVO_E_NOT_SUPPORTED;
    }
    return kvo::keys::readContainerFile(path, stream, fileStamp_);
}

KvoStatus TCBaseUserKeysContext::writeCtxData(const char* path, TCMemoryIOStream& stream)
{
    if (path == nullptr || path[0] == '\0' || !isFileName(path)) {
        return KVO_E_NOT_SUPPORTED;
    }
    return kvo::keys::writeContainerFile(path, stream, fileStamp_);
}

KvoStatus TCBaseUserKeysContext::fileLoad(const char* path, const char* password)
{
    if (password == nullptr || password[0] == '\0') {
        return KVO_E_EMPTY_PASSWORD;
    }
    TCMemoryIOStream stream;
    const KvoStatus st = readCtxData(path, stream);
    if (st != 0) {
        return st;
    }
    return loadFromStream(stream, password);
}

KvoStatus TCBaseUserKeysContext::fileSave(const char* path, const char* password)
{
    const bool native = isNctxFileName(path);
    if (native) {
        freeHPfx();
    }
    TCMemoryIOStream stream;
    const KvoStatus st = saveToStream(stream, password, native);
    if (st != 0) {
        return st;
    }
    return writeCtxData(path, stream);
}

KvoStatus TCBaseUserKeysContext::loadNP(const char* path, const TCSBaseBuff& key)
{
    if (!isNctxFileName(path)) {
        return KVO_E_NOT_SUPPORTED;
    }
    const TCString keep(path);
    TCSBaseKey given;
    given.setData(key.buffPtr(), key.getSize());
    TCMemoryIOStream stream;
    KvoStatus st = readCtxData(keep.c_str(), stream);
    if (st != 0) {
        return st;
    }
    st = read(&readMemStrmCbk, streamUser(stream));
    if (st == 0) {
        st = decode(&given, nullptr);
    }
    if (st != 0) {
        clear();
        fileStamp_.known = false;
        return st;
    }
    setCxtKey(given);
    modified_ = false;
    setFlags(KVO_CTX_NATIVE, true);
    setFileName(keep.c_str());
    return 0;
}

// ---- Stream level.

KvoStatus TCBaseUserKeysContext::loadFromStream(TCMemoryIOStream& stream, const char* password)
{
    if (!TCBaseUserKeysFileHeader::verify(stream.bufferPtr(), stream.length())) {
        return loadAsPfx(stream, password);
    }
    const int32_t brackets = updateCount_;
    TCDynBuff pw; // the read clears the remembered text the caller may have passed
    pw.setData(password != nullptr ? password : "",
               password != nullptr ? static_cast<int>(std::strlen(password)) + 1 : 1);
    stream.seek(0, 0);
    KvoStatus st = read(&readMemStrmCbk, streamUser(stream));
    if (st == 0) {
        // The content read is under the password given now, not the one held before.
        passwordHeld_ = false;
        st = paswDecode(reinterpret_cast<const char*>(pw.buffPtr()), nullptr);
    }
    if (st != 0) {
        // Nothing half-read stays behind: a failed load leaves an empty container.
        clear();
    }
    updateCount_ = brackets;
    modified_ = false;
    setFlags(KVO_CTX_NATIVE, true);
    return st;
}

KvoStatus TCBaseUserKeysContext::saveToStream(TCMemoryIOStream& stream, const char* password, bool native)
{
    if (!native) {
        return saveAsPfx(stream, password);
    }
    TCBaseUserKeysContext copy(false);
    KvoStatus st = duplicate(copy);
    if (st == 0) {
        st = copy.paswEncode(password, nullptr);
    }
    if (st == 0) {
        st = copy.write(&writeMemStrmCbk, streamUser(stream));
    }
    return st;
}
