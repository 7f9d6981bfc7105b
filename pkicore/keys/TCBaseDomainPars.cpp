// Domain parameters: the base set (word and S-block), RSA parameters, and creating and reading a set
// from its stream form.
#include <pkicore/keys/TCBaseDomainPars.h>

#include <new>
#include <typeinfo>

#include <baselib/byte_order.h>
#include <baselib/file_handles.h>
#include <pkicore/keys/TCDSTUDomainPars.h>

#include "keys_impl.h"

namespace {

constexpr uint16_t kRsaDefaultWord = 0x801;
constexpr uint16_t kRsaDefaultBits = 256;
// These top four bits of the word survive setAlgID, which replaces only the lower twelve.
constexpr uint16_t kKeptBits = 0xF000;

// Each reading entry point resolves a null reader for itself, because readParams can be called
// without going through read. Resolving twice does no harm: a non-null reader comes back
// unchanged.
KvoReadFn readerOr(KvoReadFn read)
{
    return read != nullptr ? read : &readFileCbk;
}

// The reader makes a set from the class bits of the word alone (readDomainPars): a word of another
// class than the set's own, or of none, would be written and then refused or misread.
bool readsBackAsItself(const TCBaseDomainPars& pars)
{
    switch (pars.getAlgID()) {
    case KVO_ALG_GOST:
        // The exact type is required here because the reader makes a plain base set for this
        // class, so whatever a derived set adds would be lost. The other two classes accept types
        // derived from theirs.
        return typeid(pars) == typeid(TCBaseDomainPars);
    case KVO_ALG_DSTU:
        return dynamic_cast<const TCDSTUDomainPars*>(&pars) != nullptr;
    case KVO_ALG_RSA:
        return dynamic_cast<const TCRSAPars*>(&pars) != nullptr;
    default:
        return false;
    }
}

} // namespace

namespace kvo::keys {

// The two bytes are little-endian: 01 08 gives 0x0801. On a short read v keeps its old value.
bool readU16(KvoReadFn read, void* user, uint16_t& v)
{
    uint8_t b[2];
    if (!readExact(read, user, b, sizeof b)) {
        return false;
    }
    v = static_cast<uint16_t>(kvo::bytes::loadLe16(b));
    return true;
}

bool writeU16(KvoWriteFn write, void* user, uint16_t v)
{
    uint8_t b[2];
    kvo::bytes::storeLe16(b, v);
    return writeExact(write, user, b, sizeof b);
}

} // namespace kvo::keys

using kvo::keys::readU16;
using kvo::keys::writeU16;

// ---- TCBaseDomainPars ----

TCBaseDomainPars::TCBaseDomainPars() : borrowed_(0), word_(0) {}

TCBaseDomainPars::~TCBaseDomainPars() = default;

void TCBaseDomainPars::clear()
{
    borrowed_ = 0;
    word_ = 0;
    sblock_.clear();
}

bool TCBaseDomainPars::empty() const
{
    return getAlgID() == 0;
}

KvoStatus TCBaseDomainPars::setAlgID(uint16_t word)
{
    // With word_ at 0x9100 and word at 0x2801, the result is 0x9801: the 9 stays, the 2 is dropped
    // and 801 is taken over. setFlags, in contrast, can change any bit.
    word_ = static_cast<uint16_t>((word & ~kKeptBits) | (word_ & kKeptBits));
    return 0;
}

void TCBaseDomainPars::copyTo(TCBaseDomainPars& other) const
{
    // Copying onto itself must stop here, since the clear below would empty the source before it
    // is copied.
    if (&other == this) {
        return;
    }
    other.borrowed_ = borrowed_;
    other.word_ = word_;
    other.sblock_.clear();
    other.sblock_.copy(sblock_);
}

KvoStatus TCBaseDomainPars::read(KvoReadFn read, void* user)
{
    read = readerOr(read);
    uint16_t w = 0;
    if (!readU16(read, user, w)) {
        return KVO_E_READ;
    }
    // The word must be stored before readParams runs, as its S-block bit decides whether a block
    // follows in the stream. If readParams then fails, the new word stays in place.
    word_ = w;
    return readParams(read, user);
}

KvoStatus TCBaseDomainPars::readParams(KvoReadFn read, void* user)
{
    read = readerOr(read);
    if ((word_ & KVO_ALG_SBLOCK) == 0) {
        return 0;
    }
    const KvoStatus st = sblock_.read(read, user);
    return st != 0 ? KVO_E_READ : 0;
}

KvoStatus TCBaseDomainPars::write(KvoWriteFn write, void* user)
{
    if (write == nullptr) {
        write = &writeFileCbk;
    }
    // Checked before the first byte goes out, so a refused set leaves nothing in the stream.
    if (!readsBackAsItself(*this)) {
        return KVO_E_WRITE;
    }
    if (!writeU16(write, user, word_)) {
        return KVO_E_WRITE;
    }
    if ((word_ & KVO_ALG_SBLOCK) == 0) {
        return 0;
    }
    return sblock_.write(write, user) != 0 ? KVO_E_WRITE : 0;
}

TCBaseDomainPars* TCBaseDomainPars::duplicate() const
{
    // Derived sets need their own override: this one makes a plain base object whatever it is
    // called on. The caller owns the copy, which is null when memory runs out.
    auto* copy = new (std::nothrow) TCBaseDomainPars();
    if (copy != nullptr) {
        copyTo(*copy);
    }
    return copy;
}

KvoStatus TCBaseDomainPars::generate(TCSBaseBuff* key, TCSBaseBuff*)
{
    if (key == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Made aside: generating in place would clear the whole item (a private key's parameters too).
    TCSBaseKey fresh;
    const KvoStatus st = fresh.generate(true);
    if (st != 0) {
        return st;
    }
    // The new bytes are plain, so a mark left from the item's former content must not stay on
    // them.
    key->setFlags(KVO_BUFF_ENCODED, false);
    return key->setData(fresh.buffPtr(), fresh.getSize());
}

bool TCBaseDomainPars::asymmetrical() const
{
    return false;
}

int TCBaseDomainPars::getEVP_PKEY_type() const
{
    return 0;
}

int TCBaseDomainPars::getEVP_PKEY_save_type() const
{
    // Goes through the virtual call, so a derived set that overrides only getEVP_PKEY_type gets
    // the same answer here.
    return getEVP_PKEY_type();
}

int TCBaseDomainPars::getDSSize() const
{
    return 0;
}

KvoStatus TCBaseDomainPars::getDSTUAPIParams(__Kvo_CDSTUDomainParamsSB*) const
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TCBaseDomainPars::fromEVP_PKEY(const EVP_PKEY*)
{
    return KVO_E_BAD_ALGORITHM;
}

KvoStatus TCBaseDomainPars::fromX509_ALGOR(const X509_ALGOR*)
{
    return KVO_E_BAD_ALGORITHM;
}

void TCBaseDomainPars::setFlags(uint16_t bits, bool on)
{
    word_ = static_cast<uint16_t>(on ? (word_ | bits) : (word_ & ~bits));
}

const uint8_t* TCBaseDomainPars::getSblock() const
{
    // The qualified call asks whether the buffer itself holds bytes. A block can be non-empty by
    // its own test and still have no data, a case setupKeyDomainParameters resolves by looking up
    // the ID.
    return sblock_.TCSBaseBuff::empty() ? nullptr : sblock_.get();
}

KvoStatus TCBaseDomainPars::setSBlock(const void* unpacked)
{
    const KvoStatus st = sblock_.set(unpacked);
    if (st != 0) {
        return st;
    }
    // Null empties the S-block: the set then carries none of its own.
    if (unpacked == nullptr) {
        word_ &= static_cast<uint16_t>(~KVO_ALG_SBLOCK);
        return 0;
    }
    sblock_.initID();
    word_ |= KVO_ALG_SBLOCK;
    return 0;
}

void TCBaseDomainPars::setSBlock(const TCSBlock& sblock, bool borrowed)
{
    // The argument must not be this set's own block, which is cleared before the copy is made.
    sblock_.clear();
    sblock_.copy(sblock);
    sblock_.setMarker(borrowed ? 1 : 0);
    // A borrowed block is copied and marked but does not turn on the S-block bit, the bit that
    // makes write put a block in the stream.
    if (!sblock_.TCSBaseBuff::empty() && !borrowed) {
        word_ |= KVO_ALG_SBLOCK;
    }
}

// ---- TCRSAPars ----

TCRSAPars::TCRSAPars() : bits_(kRsaDefaultBits)
{
    word_ = kRsaDefaultWord;
}

TCRSAPars::TCRSAPars(uint16_t bits, uint16_t word) : bits_(bits)
{
    word_ = word;
}

void TCRSAPars::clear()
{
    // This leaves the word at 0, not at the default the constructor gives, so a word has to be set
    // again before the set can be written.
    TCBaseDomainPars::clear();
    bits_ = kRsaDefaultBits;
}

void TCRSAPars::copyTo(TCBaseDomainPars& other) const
{
    TCBaseDomainPars::copyTo(other);
    // The key length is part of the set: a duplicate must generate keys of the same length.
    if (auto* rsa = dynamic_cast<TCRSAPars*>(&other); rsa != nullptr) {
        rsa->bits_ = bits_;
    }
}

KvoStatus TCRSAPars::readParams(KvoReadFn read, void* user)
{
    read = readerOr(read);
    const KvoStatus st = TCBaseDomainPars::readParams(read, user);
    if (st != 0) {
        return st;
    }
    // The length comes after the optional S-block, the order in which write puts them.
    return readU16(read, user, bits_) ? 0 : KVO_E_READ;
}

KvoStatus TCRSAPars::write(KvoWriteFn write, void* user)
{
    // The base call resolves a null writer only in its own copy of the pointer, so it has to be
    // resolved here too for the length written below.
    if (write == nullptr) {
        write = &writeFileCbk;
    }
    const KvoStatus st = TCBaseDomainPars::write(write, user);
    if (st != 0) {
        return st;
    }
    // A length of 256 goes out as the bytes 00 01. If this fails, the word and any S-block are
    // already in the stream.
    return writeU16(write, user, bits_) ? 0 : KVO_E_WRITE;
}

TCBaseDomainPars* TCRSAPars::duplicate() const
{
    auto* copy = new (std::nothrow) TCRSAPars();
    if (copy != nullptr) {
        copyTo(*copy);
    }
    return copy;
}

int TCRSAPars::getEVP_PKEY_type() const
{
    return 6; // rsaEncryption
}

int TCRSAPars::getEVP_PKEY_save_type() const
{
    // sha1WithRSAEncryption for the default word, md5WithRSAEncryption otherwise.
    return algFlags() == kRsaDefaultWord ? 65 : 8;
}

// ---- creation and reading ----

extern "C" TCBaseDomainPars* createDomainPars(unsigned kind)
{
    switch (kind) {
    case KVO_ALG_GOST_KIND:
        return new (std::nothrow) TCBaseDomainPars();
    case KVO_ALG_DSTU:
        return new (std::nothrow) TCDSTUDomainPars();
    case KVO_ALG_RSA: {
        auto* rsa = new (std::nothrow) TCRSAPars();
        if (rsa != nullptr) {
            // Replaces the constructor's default word, so the caller supplies its own, as
            // readDomainPars does. The default key length stays.
            rsa->setAlgWord(0);
        }
        return rsa;
    }
    default:
        return nullptr;
    }
}

// Reads the word first, because its class bits choose the type of object to make, then calls
// readParams rather than read, as the word is already consumed. The caller owns the result. Null
// stands alike for a failed read, an unknown class and lack of memory.
extern "C" TCBaseDomainPars* readDomainPars(KvoReadFn read, void* user)
{
    read = readerOr(read);
    uint16_t word = 0;
    if (!readU16(read, user, word)) {
        return nullptr;
    }
    unsigned kind = word & KVO_ALG_CLASS_MASK;
    // GOST 28147 keys save their parameters with class 0x100: they come back as the base set.
    if (kind == KVO_ALG_GOST) {
        kind = KVO_ALG_GOST_KIND;
    }
    TCBaseDomainPars* pars = createDomainPars(kind);
    if (pars == nullptr) {
        return nullptr;
    }
    // Must come before readParams, which looks for the S-block bit in the stored word.
    pars->setAlgWord(word);
    if (pars->readParams(read, user) != 0) {
        delete pars;
        return nullptr;
    }
    return pars;
}
