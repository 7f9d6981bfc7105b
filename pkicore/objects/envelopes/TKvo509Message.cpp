// Message: the envelope over one DER element and the typed header in its tag data.
#include <pkicore/objects/envelopes/TKvo509Message.h>

#include <climits>

#include <baselib/byte_order.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

// Carries typed data in a signed envelope whose tag data holds a small header: magic, type and a
// reserved field. setData builds envelope and header together, while set and read take an existing
// envelope and then parse its tag through loadHeader, so header_ follows the envelope held. An
// envelope without a valid header is still kept, but empty() reports the message as empty.
TKvo509Message::TKvo509Message()
{
    init(kcnMessage);
}

TKvo509Message::TKvo509Message(r_pkcs7_st* p7)
{
    init(kcnMessage);
    TKvo509Message::set(p7);
}

TKvo509Message::TKvo509Message(const TKvo509Message& other) : TKvoNPkcs7()
{
    init(kcnMessage);
    TKvo509Message::set(other.TKvoNPkcs7::get(false));
}

TKvo509Message::TKvo509Message(const TCString fileName)
{
    init(kcnMessage);
    TKvo509Message::read(fileName);
}

TKvo509Message::~TKvo509Message() = default;

bool TKvo509Message::setData(const void* data, unsigned len, unsigned short type)
{
    // The old envelope goes before the arguments are checked, so a refused call leaves the object
    // without one.
    free();
    header_.clear();
    if (data == nullptr || len == 0 || len > static_cast<unsigned>(INT_MAX)) {
        return false;
    }
    p7_ = NSKZ_PKCS7_create_signed_data(static_cast<const unsigned char*>(data), static_cast<int>(len));
    if (p7_ == nullptr) {
        return false;
    }
    header_.setType(type);
    std::uint8_t tag[kvoMessageHeaderSize];
    // Low byte first at fixed offsets, mirrored by loadHeader: a type of 0x0102 is stored as 02 01
    // at offset 4.
    kvo::bytes::storeLe32(tag, header_.magic);
    kvo::bytes::storeLe16(tag + 4, header_.type);
    kvo::bytes::storeLe16(tag + 6, header_.reserved);
    return setTagData(tag, kvoMessageHeaderSize);
}

bool TKvo509Message::loadHeader()
{
    header_.clear();
    std::uint8_t tag[kvoMessageHeaderSize];
    int len = kvoMessageHeaderSize;
    // A longer or shorter tag is no header even if it starts with the magic; header_ then stays
    // cleared.
    if (!getTagData(tag, len) || len != kvoMessageHeaderSize ||
        kvo::bytes::loadLe32(tag) != kvoMessageMagic) {
        return false;
    }
    header_.magic = kvoMessageMagic;
    header_.type = kvo::bytes::loadLe16(tag + 4);
    header_.reserved = kvo::bytes::loadLe16(tag + 6);
    return true;
}

void TKvo509Message::set(r_pkcs7_st* p7)
{
    TKvoNPkcs7::set(p7);
    loadHeader();
}

bool TKvo509Message::read(const TCString& fileName)
{
    header_.clear();
    const bool ok = TKvoNPkcs7::read(fileName);
    if (ok) {
        loadHeader();
    }
    return ok;
}

bool TKvo509Message::empty()
{
    return TKvoNPkcs7::empty() || header_.magic != kvoMessageMagic;
}

void TKvo509Message::clean()
{
    TKvoNPkcs7::clean();
    header_.clear();
}

TKvo509Base* TKvo509Message::duplicate()
{
    return new TKvo509Message(p7_);
}
