// Fuzz target: arbitrary bytes decoded as each ASN.1 value class and taken through its texts, as
// the content-octet and hexadecimal text forms, as time fields, and as PEM armour.
#include <algbridge/algbridge.h>
#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <pkicore/objects/asn1/TCASN1BitString.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/asn1/TCASN1Time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "objects_impl.h"

namespace {

// Decoding what was encoded must succeed and use every byte.
void reencode(TCASN1String& v)
{
    // A null result means the value could not be encoded, which is accepted: only a value that did
    // encode has to read back.
    unsigned size = 0;
    void* der = v.i2d(size, nullptr);
    if (der == nullptr) {
        return;
    }
    // The bytes move to a buffer of exactly the encoded size, so the OpenSSL block can be freed
    // before v is overwritten by its own encoding.
    std::vector<unsigned char> copy(static_cast<unsigned char*>(der),
                                    static_cast<unsigned char*>(der) + size);
    OPENSSL_free(der);
    // d2i returns the position after the last byte it used, or its starting pointer on failure, so
    // this one comparison catches both a refusal and leftover bytes.
    if (v.d2i(copy.data(), static_cast<int>(copy.size())) != copy.data() + copy.size()) {
        std::abort();
    }
}

void asInteger(const uint8_t* data, int len, const char* text)
{
    TCASN1Integer i;
    if (i.d2i(const_cast<uint8_t*>(data), len) != data) {
        (void)i.toHex();
        (void)i.toDec();
        (void)i.asI64();
        (void)i.getLong();
        unsigned char buf[64];
        // n carries the buffer's capacity into the call.
        unsigned n = sizeof buf;
        (void)i.getBnBuff(buf, &n);
        if (ASN1_STRING* os = i.getOctStr(nullptr)) {
            ASN1_STRING_free(os);
        }
        // Stepping the value first means the round trip covers a number that was not itself read
        // from the input.
        ++i;
        reencode(i);
    }
    // The text forms run on a fresh object, even when the bytes did not decode.
    TCASN1Integer t(5L);
    (void)t.setString(text);
    (void)t.fromHex(text);
}

void asOctets(const uint8_t* data, int len, const char* text)
{
    TCASN1OctetString os;
    if (os.d2i(const_cast<uint8_t*>(data), len) != data) {
        (void)os.asI64();
        (void)os.toHex(true);
        (void)os.asSerialNumber();
        (void)TCASN1Integer(os).toHex();
        reencode(os);
    }
    TCASN1OctetString t;
    (void)t.setString(text);
    (void)t.fromHex(TCString(text));
}

void asBits(const uint8_t* data, int len, const char* text)
{
    TCASN1BitString b;
    if (b.d2i(const_cast<uint8_t*>(data), len) != data) {
        (void)b.toHex();
        // The bits are edited in place in b's own string, so the re-encoding below covers the
        // edited value.
        changeBSbits32(b.get(false), 0x5, 0x2, 32);
        reencode(b);
    }
    TCASN1BitString t;
    (void)t.setString(text);
}

void asTime(const uint8_t* data, int len, const char* text)
{
    TCASN1Time t(0L);
    if (t.d2i(const_cast<uint8_t*>(data), len) != data) {
        int y, m, d, h, mi, s, g;
        (void)t.ymdg(&y, &m, &d, &h, &mi, &s, &g);
        (void)t.toPretty(true, true);
        (void)t.toPlain(true);
        (void)t.toSortable(false, true);
        (void)t.toTime_t(true);
        (void)t.asWinSysTime();
        if (ASN1_STRING* u = t.get_utc()) {
            ASN1_STRING_free(u);
        }
        // Too small on purpose: YYYYMMDDHHMMSSZ alone takes 15 characters, so the formatter has to
        // respect the size given.
        char small[12];
        generalizedTimeStr(t.value(), small, sizeof small);
        TCASN1Time copy(t.value());
        reencode(t);
    }
    TCASN1Time s(0L);
    if (s.setString(text)) {
        (void)s.toPretty(false, true);
    }
    // Six bytes are indexed below. The remainders reach just past the calendar's limits: month 0
    // to 13, day 0 to 32, hour 24, minute 60; a first byte of 255 gives year 10200.
    if (len >= 6) {
        (void)s.set(data[0] * 40, data[1] % 14, data[2] % 33, data[3] % 25, data[4] % 61, data[5] % 61);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The MAC of long identifiers needs the provider started, as the library's users have it.
    Kvo_CSPInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cap also keeps the narrowing to int below lossless.
    if (size > (1u << 16)) {
        return 0;
    }
    const int len = static_cast<int>(size);
    // The string supplies the terminator the raw input lacks; text readers stop at the first NUL,
    // while the decoders get every byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    asInteger(data, len, text.c_str());
    asOctets(data, len, text.c_str());
    asBits(data, len, text.c_str());
    asTime(data, len, text.c_str());

    std::vector<unsigned char> der;
    const auto st = kvo_objects::pemToDer(data, size, "KVO TEST INTEGER", der);
    if (st == kvo_objects::PemStatus::ok) {
        // Success must come with content, and any other status must leave der empty.
        if (der.empty()) {
            std::abort();
        }
        asInteger(der.data(), static_cast<int>(der.size()), "");
    } else if (!der.empty()) {
        std::abort();
    }
    // OpenSSL's error queue outlives the call, so refusals from this input are dropped before the
    // next.
    ERR_clear_error();
    return 0;
}
