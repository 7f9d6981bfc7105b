// Message, a PKI object of class 14: any DER-encoded body inside a signed envelope, typed by an
// 8-byte header kept in the envelope's tag data.
#pragma once

#include <cstdint>

#include <pkicore/objects/envelopes/TKvoNPkcs7.h>

/// The message header: magic ("KvoM" as one big-endian number), type, reserved (always 0). In the
/// tag data: 8 bytes, little-endian, in that order. A cleared header is all zero.
struct PKICORE_API TKvo509MessageHeader
{
    std::uint32_t magic = 0;
    std::uint16_t type = 0;
    std::uint16_t reserved = 0;

    TKvo509MessageHeader() = default;
    explicit TKvo509MessageHeader(unsigned short t) { setType(t); }
    void clear() { *this = TKvo509MessageHeader(); }
    /// The magic and the type t; reserved 0.
    void setType(unsigned short t)
    {
        magic = kvoMessageMagic;
        type = t;
        reserved = 0;
    }
};

/// A signed envelope over one DER element with a typed header. Not safe for concurrent use.
class PKICORE_API TKvo509Message : public TKvoNPkcs7
{
public:
    /// An empty envelope and a cleared header.
    TKvo509Message();
    /// set(p7).
    explicit TKvo509Message(r_pkcs7_st* p7);
    TKvo509Message(const TKvo509Message& other);
    /// read(fileName).
    explicit TKvo509Message(const TCString fileName);
    ~TKvo509Message() override;

    /// A new unsigned envelope whose data element is the len bytes (one complete DER element),
    /// with a header of the type in its tag data. False when the bytes are no single DER element
    /// or the tag cannot be set.
    bool setData(const void* data, unsigned len, unsigned short type);
    /// Sets the magic and type of the header held here; the envelope's tag changes only with the
    /// next setData.
    void setMessageType(unsigned short type) { header_.setType(type); }
    unsigned short messageType() const { return header_.type; }
    const TKvo509MessageHeader& header() const { return header_; }
    /// Reads the header from an 8-byte tag; true when it has the magic. The header is cleared
    /// otherwise.
    bool loadHeader();

    /// Holds a copy of p7 and reads its header.
    void set(r_pkcs7_st* p7) override;
    /// Reads the envelope, then its header when that succeeded; the envelope's result.
    bool read(const TCString& fileName) override;
    /// The envelope is empty or the header has no magic.
    bool empty() override;
    /// Cleans the envelope and clears the header; the class stays 14.
    void clean() override;
    /// A new message over a copy of the envelope; the caller owns it.
    TKvo509Base* duplicate() override;

private:
    TKvo509MessageHeader header_;
};
