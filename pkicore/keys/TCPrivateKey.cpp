// Private keys: parameters, public key and identifier beside the key bytes; the flag byte and stream
// form, encipherment with a CRC of the plain bytes, generation, the client key record and key files.
#include <pkicore/keys/TCPrivateKey.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <baselib/byte_order.h>
#include <baselib/file_handles.h>
#include <baselib/file_ops.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/dstu_support.h>
#include <platform/secure_zero.h>

#include "keys_impl.h"

namespace {

// The first size that one byte cannot hold: 255 keeps the short form, 256 switches to long sizes.
constexpr int kLongSize = 256;
// writeBuff's status when the content could not be written and committed.
constexpr int kWriteBuffFailed = -238;

// A growing byte sink that wipes what it held: the stream form carries key bytes.
struct SecretSink
{
    std::vector<uint8_t> bytes;

    // Runs before the vector frees its block, so the bytes are wiped while still owned.
    ~SecretSink() { kvo::platform::secureZero(bytes.data(), bytes.size()); }

    // Returns n when all was taken and 0 on failure; exceptions are caught so that they do not
    // pass through the caller of the callback.
    static int write(void* user, const void* buf, unsigned n)
    {
        auto* s = static_cast<SecretSink*>(user);
        const auto* b = static_cast<const uint8_t*>(buf);
        try {
            // Grow by copying into a fresh block so no unwiped copy of earlier bytes is left.
            if (s->bytes.size() + n > s->bytes.capacity()) {
                std::vector<uint8_t> next;
                // Reserves twice what is needed: one byte held and ten more give 22. The insert
                // below then fits and does not reallocate, which would free a block unwiped.
                next.reserve(2 * (s->bytes.size() + n));
                next.assign(s->bytes.begin(), s->bytes.end());
                kvo::platform::secureZero(s->bytes.data(), s->bytes.size());
                s->bytes.swap(next);
            }
            s->bytes.insert(s->bytes.end(), b, b + n);
        } catch (...) {
            return 0;
        }
        return static_cast<int>(n);
    }
};

// A key file's bytes read whole, handed out in order and wiped when done.
class SecretSource
{
public:
    explicit SecretSource(const char* path) : data_(static_cast<uint8_t*>(readFileBuff(path, &length_))) {}
    ~SecretSource()
    {
        if (data_ != nullptr) {
            kvo::platform::secureZero(data_, static_cast<size_t>(length_));
            // The buffer comes from readFileBuff() and is released with free, not delete.
            std::free(data_);
        }
    }
    SecretSource(const SecretSource&) = delete;
    SecretSource& operator=(const SecretSource&) = delete;

    bool loaded() const { return data_ != nullptr; }

    // Hands out what is left when less than n remains: with 10 bytes and position 8, a request for
    // 4 returns 2, and the next one 0.
    static int read(void* user, void* buf, unsigned n)
    {
        auto* s = static_cast<SecretSource*>(user);
        const size_t left = static_cast<size_t>(s->length_) - s->position_;
        const size_t count = n < left ? n : left;
        if (count > 0) {
            std::memcpy(buf, s->data_ + s->position_, count);
            s->position_ += count;
        }
        return static_cast<int>(count);
    }

private:
    // Must stay declared before data_. Members are initialised in this order, and readFileBuff()
    // fills length_ while data_ is being initialised; the other way round the length would be
    // reset to 0.
    int length_ = 0;
    uint8_t* data_;
    size_t position_ = 0;
};

// Tells whether the parameters' S-block is enciphered along with the key. encode() and decode()
// must share this test, or one would change an S-block that the other leaves alone. Borrowed
// parameters are excluded.
bool ownSBlockEnciphered(const TCBaseDomainPars* pars, uint8_t flags)
{
    return pars != nullptr && !pars->borrowed() && (flags & KVO_PKEY_KEY_AGREEMENT) != 0 &&
           !pars->sblock().TCSBaseBuff::empty();
}

} // namespace

TCPrivateKey::TCPrivateKey(unsigned kind) : pars_(nullptr), pub_(nullptr), type_(0), extra_(0), hPfx_(nullptr)
{
    if (kind != 0) {
        createDomainPars(kind);
    }
}

TCPrivateKey::TCPrivateKey(const TCPrivateKey& other)
    : TCSBaseKey(), pars_(nullptr), pub_(nullptr), type_(0), extra_(0), hPfx_(nullptr)
{
    copy(other);
}

TCPrivateKey& TCPrivateKey::operator=(const TCPrivateKey& other)
{
    if (this != &other) {
        copy(other);
    }
    return *this;
}

TCPrivateKey::~TCPrivateKey()
{
    shutDown();
    TCDynBuff::clear();
}

void TCPrivateKey::clear()
{
    type_ = 0;
    extra_ = 0;
    TCSBaseKey::clear();
    shutDown();
    id_.clear();
}

// Both helpers reset their pointer to null, so this may run again, as it does when a cleared key
// is destroyed.
void TCPrivateKey::shutDown()
{
    freeDomainPars();
    freePublicKey();
}

void TCPrivateKey::freeDomainPars()
{
    delete pars_;
    pars_ = nullptr;
}

void TCPrivateKey::freePublicKey()
{
    delete pub_;
    pub_ = nullptr;
}

// The key owns a duplicate even when borrowed is set; that mark only keeps the parameters out of
// the stream form and of encipherment. A null argument removes the parameters.
KvoStatus TCPrivateKey::setDomainPars(const TCBaseDomainPars* pars, bool borrowed)
{
    TCBaseDomainPars* dup = nullptr;
    if (pars != nullptr) {
        dup = pars->duplicate();
        if (dup == nullptr) {
            return KVO_E_NO_MEMORY;
        }
        dup->setBorrowed(borrowed);
    }
    // The old set goes only after the duplicate exists, so a failed duplication keeps it and
    // passing the current set also works.
    freeDomainPars();
    pars_ = dup;
    return 0;
}

bool TCPrivateKey::createDomainPars(unsigned kind)
{
    // A set of the same class is kept as it is, with its contents. A kind that is not supported
    // also leaves the present set in place, but returns false.
    if (pars_ != nullptr && (kind & KVO_ALG_CLASS_MASK) == pars_->getAlgID()) {
        return true;
    }
    if (kind != KVO_ALG_GOST_KIND && kind != KVO_ALG_DSTU) {
        return false;
    }
    freeDomainPars();
    // The leading :: selects the free function; without it the name would mean this method.
    pars_ = ::createDomainPars(kind);
    // A GOST 28147 key's parameters carry their class from the start: the stream form is read back
    // by the class alone, and a set of class 0 written with the key could never be read again.
    if (pars_ != nullptr && kind == KVO_ALG_GOST_KIND) {
        pars_->setAlgWord(KVO_ALG_GOST_KIND);
    }
    return pars_ != nullptr;
}

uint16_t TCPrivateKey::getAlgID() const
{
    return pars_ != nullptr ? pars_->getAlgID() : 0;
}

uint32_t TCPrivateKey::algIDFlags() const
{
    return pars_ != nullptr ? pars_->algFlags() : 0;
}

int TCPrivateKey::getDSSize() const
{
    return pars_ != nullptr ? pars_->getDSSize() : 0;
}

const uint8_t* TCPrivateKey::getSBlock() const
{
    return pars_ != nullptr ? pars_->getSblock() : nullptr;
}

// With create set, null means that memory ran out. The key keeps ownership of what it returns.
TCSBaseKey* TCPrivateKey::getPublicKey(bool create)
{
    if (pub_ == nullptr && create) {
        pub_ = new (std::nothrow) TCSBaseKey();
    }
    return pub_;
}

void TCPrivateKey::setPublicKey(const TCSBaseBuff* key)
{
    freePublicKey();
    if (key != nullptr) {
        pub_ = new (std::nothrow) TCSBaseKey();
        if (pub_ != nullptr) {
            pub_->setData(key->buffPtr(), key->getSize());
        }
    }
}

// Unlike the overload taking a buffer, this refills a public key object already held and reports
// the status.
KvoStatus TCPrivateKey::setPublicKey(const void* data, int n)
{
    if (getPublicKey(true) == nullptr) {
        return KVO_E_NO_MEMORY;
    }
    const KvoStatus st = pub_->setData(data, n);
    if (st == 0) {
        flags_ |= KVO_PKEY_PUBLIC;
    }
    return st;
}

// write() calls this first, so the flag byte always announces exactly the parts that follow it.
// Borrowed parameters are not written, and a key read back comes without them.
void TCPrivateKey::setupFlags()
{
    setFlags(KVO_PKEY_PARAMS, pars_ != nullptr && !pars_->borrowed());
    setFlags(KVO_PKEY_ID, !id_.TCSBaseBuff::empty());
    // Whenever a public key is held it is written, however it was attached.
    setFlags(KVO_PKEY_PUBLIC, pub_ != nullptr);
    // read() refuses a trailer whose two values are both zero, so one is announced only when
    // either is set.
    setFlags(KVO_PKEY_TRAILER, type_ != 0 || extra_ != 0);
    // Long sizes are never turned off here: a key read with them writes them again.
    if (size_ >= kLongSize || (pub_ != nullptr && pub_->getSize() >= kLongSize)) {
        flags_ |= KVO_BUFF_LONG_SIZE;
    }
}

// The parts come in a fixed order: flag byte, key bytes, parameters, identifier, public key,
// trailer. Each optional part is present only if its bit is set, and after the first failure the
// rest are skipped.
KvoStatus TCPrivateKey::read(KvoReadFn read, void* user)
{
    clear();
    uint8_t f = 0;
    if (!kvo::keys::readExact(read, user, &f, 1)) {
        return KVO_E_READ;
    }
    // Set before the base reads the key bytes, because the long-size bit is part of it. The later
    // tests use the local copy, the byte as it was read.
    flags_ = f;
    KvoStatus st = TCSBaseBuff::read(read, user);
    if (st == 0 && (f & KVO_PKEY_PARAMS) != 0) {
        pars_ = readDomainPars(read, user);
        st = pars_ != nullptr ? 0 : KVO_E_READ;
    }
    // An announced part that turns out empty is not a form this system writes.
    if (st == 0 && (f & KVO_PKEY_ID) != 0) {
        st = id_.read(read, user);
        if (st == 0 && id_.TCSBaseBuff::empty()) {
            st = KVO_E_READ;
        }
    }
    if (st == 0 && (f & KVO_PKEY_PUBLIC) != 0) {
        if (getPublicKey(true) == nullptr) {
            st = KVO_E_NO_MEMORY;
        } else {
            // The public key follows the size form announced in this key's flag byte; write() does
            // the same in reverse.
            pub_->setFlags(KVO_BUFF_LONG_SIZE, (f & KVO_BUFF_LONG_SIZE) != 0);
            st = pub_->read(read, user);
        }
    }
    if (st == 0 && (f & KVO_PKEY_TRAILER) != 0) {
        // Two bytes of type_ and four of extra_, low byte first: 1 and 2 are stored as 01 00 02 00
        // 00 00.
        uint8_t t[6];
        if (!kvo::keys::readExact(read, user, t, sizeof t)) {
            st = KVO_E_READ;
        } else {
            type_ = static_cast<uint16_t>(kvo::bytes::loadLe16(t));
            extra_ = kvo::bytes::loadLe32(t + 2);
            if (type_ == 0 && extra_ == 0) {
                st = KVO_E_READ;
            }
        }
    }
    if (st != 0) {
        // A failed read leaves an empty key, not one with some of its parts.
        clear();
    }
    return st;
}

KvoStatus TCPrivateKey::write(KvoWriteFn write, void* user)
{
    setupFlags();
    if (!kvo::keys::writeExact(write, user, &flags_, 1)) {
        return KVO_E_WRITE;
    }
    KvoStatus st = TCSBaseBuff::write(write, user);
    if (st != 0) {
        return st;
    }
    // The bit is set by setupFlags() only when pars_ exists, so the pointer needs no test; the
    // same holds for pub_ below.
    if ((flags_ & KVO_PKEY_PARAMS) != 0 && (st = pars_->write(write, user)) != 0) {
        return st;
    }
    if ((flags_ & KVO_PKEY_ID) != 0 && (st = id_.write(write, user)) != 0) {
        return st;
    }
    if ((flags_ & KVO_PKEY_PUBLIC) != 0) {
        pub_->setFlags(KVO_BUFF_LONG_SIZE, checkFlags(KVO_BUFF_LONG_SIZE));
        if ((st = pub_->write(write, user)) != 0) {
            return st;
        }
    }
    if ((flags_ & KVO_PKEY_TRAILER) != 0) {
        uint8_t t[6];
        kvo::bytes::storeLe16(t, type_);
        kvo::bytes::storeLe32(t + 2, extra_);
        if (!kvo::keys::writeExact(write, user, t, sizeof t)) {
            return KVO_E_WRITE;
        }
    }
    return 0;
}

KvoStatus TCPrivateKey::copy(const TCSBaseBuff& other)
{
    if (&other == this) {
        return 0;
    }
    // Another kind of buffer supplies only what the base copies; parameters, public key and
    // identifier are taken from a private key alone.
    const auto* pk = dynamic_cast<const TCPrivateKey*>(&other);
    KvoStatus st = TCSBaseKey::copy(other);
    if (st != 0 || pk == nullptr) {
        return st;
    }
    if (pk->pars_ != nullptr && (st = setDomainPars(pk->pars_, pk->pars_->borrowed())) != 0) {
        return st;
    }
    if (pk->pub_ != nullptr) {
        setPublicKey(pk->pub_);
        // This setPublicKey() returns no status, so a null pointer is the sign that memory ran
        // out.
        if (pub_ == nullptr) {
            return KVO_E_NO_MEMORY;
        }
        // Only bytes and size were passed on above, so the flags are added separately.
        pub_->setFlags(pk->pub_->flags(), true);
    }
    id_ = pk->id_;
    type_ = pk->type_;
    extra_ = pk->extra_;
    return 0;
}

// Orders by identifier, then by algorithm flags. The key bytes are not looked at, so 0 does not
// mean equal keys. An item without an identifier is compared as if it had an empty one.
int TCPrivateKey::compare(const TCSBaseBuff& other) const
{
    const TCIdentifier* oid = const_cast<TCSBaseBuff&>(other).getID();
    const int c = oid != nullptr ? id_.compare(*oid) : id_.compare(TCIdentifier());
    if (c != 0) {
        return c;
    }
    return static_cast<int>(algIDFlags()) - static_cast<int>(other.algIDFlags());
}

KvoStatus TCPrivateKey::encode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (encoded()) {
        return 0;
    }
    // Decided before the base call, from the flags as they are before encipherment.
    const bool withSBlock = ownSBlockEnciphered(pars_, flags_);
    KvoStatus st = TCSBaseBuff::encode(key, sblock);
    if (st == 0 && withSBlock) {
        st = pars_->sblock().encode(key, sblock);
    }
    return st;
}

KvoStatus TCPrivateKey::decode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    // A plain key is left alone: deciphering it again would destroy it.
    if (!encoded()) {
        return 0;
    }
    const bool withSBlock = ownSBlockEnciphered(pars_, flags_);
    KvoStatus st = TCSBaseBuff::decode(key, sblock);
    if (st == 0 && withSBlock) {
        st = pars_->sblock().decode(key, sblock);
    }
    return st;
}

KvoStatus TCPrivateKey::encodeKeys(TCSBaseBuff* key, TCSBaseBuff* sblock, uint32_t* crc)
{
    if (encoded()) {
        return 0;
    }
    // The CRC is taken over the plain bytes and continues from the caller's value, so one value
    // can run through several keys. decodeKeys() gets the same result only with the same start
    // value and order. A key already enciphered returned above and adds nothing.
    if (crc != nullptr) {
        *crc = crc32(*crc);
    }
    return encode(key, sblock);
}

KvoStatus TCPrivateKey::decodeKeys(TCSBaseBuff* key, TCSBaseBuff* sblock, uint32_t* crc)
{
    if (!encoded()) {
        return 0;
    }
    // Deciphering must come first, since the CRC covers plain bytes. On failure the caller's value
    // is unchanged.
    const KvoStatus st = decode(key, sblock);
    if (st == 0 && crc != nullptr) {
        *crc = crc32(*crc);
    }
    return st;
}

// Keeps an identifier already set. Otherwise it hashes the given public key, else the one held,
// else the key bytes themselves. The choice goes by presence, not content: a public key held but
// empty gives false and does not fall back to the key bytes.
bool TCPrivateKey::initID(const TCSBaseBuff* pub)
{
    if (!id_.TCSBaseBuff::empty()) {
        return true;
    }
    const TCSBaseBuff* src =
        pub != nullptr ? pub : (pub_ != nullptr ? static_cast<const TCSBaseBuff*>(pub_) : this);
    if (src->getSize() <= 0) {
        return false;
    }
    if (!id_.asG34310Hesh(src->buffPtr(), src->getSize(), getSBlock())) {
        return false;
    }
    return !id_.TCSBaseBuff::empty();
}

KvoStatus TCPrivateKey::gostGenerate(bool force)
{
    KvoStatus st = 0;
    // Without force, existing key bytes stay, and only a missing identifier is filled in below.
    if (empty() || force) {
        // Made aside: generating in place clears the item, parameters and all.
        TCSBaseKey fresh;
        st = fresh.generate(true);
        if (st == 0) {
            // The new bytes are plain. With the mark left on, encode() would skip them and
            // decode() would try to decipher them.
            setFlags(KVO_BUFF_ENCODED, false);
            st = setData(fresh.buffPtr(), fresh.getSize());
        }
    }
    if (st == 0 && id_.TCSBaseBuff::empty()) {
        id_.asImit(buffPtr(), getSize(), false);
    }
    return st;
}

KvoStatus TCPrivateKey::generate(const TCBaseDomainPars* pars, bool borrowed)
{
    // Null means the parameters already held are used, and passing that same set avoids a needless
    // duplicate.
    if (pars != nullptr && pars != pars_) {
        const KvoStatus st = setDomainPars(pars, borrowed);
        if (st != 0) {
            return st;
        }
    }
    if (pars_ == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Follows the algorithm of the parameters; ownSBlockEnciphered() relies on it later.
    setFlags(KVO_PKEY_KEY_AGREEMENT, pars_->isEncodeAlg());
    // New key bytes are a new key: the old public key and identifier no longer belong to it.
    freePublicKey();
    id_.clear();
    // An asymmetrical algorithm needs an object to receive the public key. For the others pub_ is
    // null at this point and is passed on as such.
    if (pars_->asymmetrical() && getPublicKey(true) == nullptr) {
        return KVO_E_NO_MEMORY;
    }
    return pars_->generate(this, pub_);
}

KvoStatus TCPrivateKey::makeEncodeKey(const TCSBaseBuff* peerPub, TCSBaseBuff* out)
{
    const uint32_t f = algIDFlags();
    auto* dstu = dynamic_cast<TCDSTUDomainPars*>(pars_);
    // A key without parameters has flags of 0 and fails the first test, so dstu is not used when
    // null.
    if ((f & KVO_ALG_DSTU) == 0 || (f & KVO_ALG_KEY_AGREEMENT) == 0 || dstu == nullptr) {
        return KVO_E_BAD_ALGORITHM;
    }
    return dstu->makeEncodeKey(this, peerPub, out);
}

KvoStatus TCPrivateKey::getAPIKeys(__Kvo_CDSTUDomainKey* record)
{
    if (record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Zeroed first, so without a public key that field stays zero. On success the record holds the
    // private key's bytes.
    std::memset(record, 0, sizeof *record);
    if (pars_ == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const KvoStatus st = pars_->getDSTUAPIParams(&record->params);
    if (st != 0) {
        return st;
    }
    if (pub_ != nullptr) {
        baseKeyToDSTUPoint(pub_, &record->publicKey, 1);
    }
    Kvo_BNSet(&record->privateKey, buffPtr(), size_, 0);
    Kvo_BNSet(&record->id, id_.buffPtr(), id_.getSize(), 0);
    // Only these two bits go into the record; the bits describing the stream form stay inside.
    kvo::bytes::storeLe32(record->flags, flags_ & (KVO_APIKEY_PRIMARY | KVO_APIKEY_KEY_AGREEMENT));
    return 0;
}

KvoStatus TCPrivateKey::saveToile(const char* path)
{
    if (path == nullptr) {
        return KVO_E_FILE_OPEN;
    }
    SecretSink sink;
    // The complete form is built in memory first, so a failing part is noticed before the file is
    // touched.
    const KvoStatus st = write(&SecretSink::write, &sink);
    if (st != 0) {
        return st;
    }
    // Replaced whole or not at all: a failed save leaves the old key file as it was.
    const int r = writeBuff(path, sink.bytes.data(), static_cast<int>(sink.bytes.size()));
    if (r == kWriteBuffFailed) {
        return KVO_E_WRITE;
    }
    // Negative results other than the write failure are reported as a file that could not be
    // opened.
    return r < 0 ? KVO_E_FILE_OPEN : 0;
}

KvoStatus TCPrivateKey::loadFromFile(const char* path)
{
    if (path == nullptr) {
        return KVO_E_FILE_OPEN;
    }
    // Read whole as every file the library reads whole: a regular file only, so a FIFO or a device
    // in its place is refused at once instead of holding the load.
    SecretSource source(path);
    if (!source.loaded()) {
        return KVO_E_FILE_OPEN;
    }
    // read() clears the key before filling it: a malformed file leaves it empty, whereas one that
    // could not be loaded returned above with the key unchanged.
    return read(&SecretSource::read, &source);
}
