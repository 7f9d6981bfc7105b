// Helpers of the PKCS#12 library's tests: bytes from hex, DER of objects, and the library's
// exceptions (thrown as pointers) caught, identified and freed.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDER.h>

#include <testsupport/vectors.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace pfxtest {

inline tev::CTvByteArray bytes(const testsupport::Bytes& b)
{
    return tev::CTvByteArray(b.data(), static_cast<std::uint32_t>(b.size()));
}

inline tev::CTvByteArray hexBytes(const char* hex)
{
    return bytes(testsupport::fromHex(hex));
}

inline std::string hexOf(const tev::CTvByteArray& a)
{
    return testsupport::toHex(a.data(), a.length());
}

inline std::string derHex(const tev::asn1::CASN1Object& obj)
{
    return hexOf(tev::asn1::encodeDER(obj));
}

/// DER hex of an object identifier, given as one or as dotted text.
inline std::string oidHex(const tev::asn1::CTvDERObjectIdentifier& oid)
{
    return derHex(oid);
}

inline std::string oidHex(const char* dotted)
{
    return derHex(tev::asn1::CTvDERObjectIdentifier(dotted));
}

/// What a call threw: "E:<message>" for a library exception of class E (or derived), "<none>" when
/// it returned, "other CTv:<class>" for another library exception, "std:<what>" for a standard one.
/// The exception is freed.
template <class E, class F> std::string thrown(F&& f)
{
    try {
        f();
    } catch (tev::CTvException* e) {
        const tev::TvExceptionHolder held(e);
        if (e == nullptr) {
            return "null";
        }
        if (dynamic_cast<E*>(e) != nullptr) {
            return "E:" + e->fullText();
        }
        return std::string("other CTv:") + typeid(*e).name() + ":" + e->fullText();
    } catch (const std::exception& e) {
        return std::string("std:") + e.what();
    }
    return "<none>";
}

/// Hex of one DER value built by hand: the tag, the definite length of the content, the content
/// (hex), so fixtures do not depend on the writer under test.
inline std::string tlv(std::uint8_t tag, const std::string& contentHex)
{
    const std::size_t n = contentHex.size() / 2;
    std::string len;
    if (n < 0x80) {
        len = testsupport::toHex({static_cast<std::uint8_t>(n)});
    } else if (n < 0x100) {
        len = testsupport::toHex({0x81, static_cast<std::uint8_t>(n)});
    } else {
        len = testsupport::toHex({0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    }
    return testsupport::toHex({tag}) + len + contentHex;
}

/// Reads one value with readDERObject from the bytes (owned by the result).
inline std::unique_ptr<tev::asn1::CASN1Object> readStream(const tev::CTvByteArray& b)
{
    tev::CTvByteArrayInputStream in(b);
    return std::unique_ptr<tev::asn1::CASN1Object>(tev::asn1::readDERObject(in));
}

/// Reads one value with CTvDERInputStream::readObject from the bytes (owned by the result).
inline std::unique_ptr<tev::asn1::CASN1Object> readMemory(const tev::CTvByteArray& b)
{
    tev::CTvByteArrayInputStream in(b);
    tev::asn1::CTvDERInputStream der(&in);
    return std::unique_ptr<tev::asn1::CASN1Object>(der.readObject());
}

/// The bytes of a fixture file under the tests' data folder (empty when it cannot be read).
inline tev::CTvByteArray readFixture(const std::string& name)
{
    std::ifstream f(std::string(KVO_TEST_DATA) + "/" + name, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return bytes(b);
}

/// Hex of one DER value: the tag byte, the DER length of the content and the content (hex).
inline std::string derTlv(unsigned tag, const std::string& contentHex)
{
    const std::size_t n = contentHex.size() / 2;
    char head[32];
    if (n < 0x80) {
        std::snprintf(head, sizeof head, "%02X%02zX", tag, n);
    } else if (n < 0x100) {
        std::snprintf(head, sizeof head, "%02X81%02zX", tag, n);
    } else if (n < 0x10000) {
        std::snprintf(head, sizeof head, "%02X82%04zX", tag, n);
    } else {
        std::snprintf(head, sizeof head, "%02X83%06zX", tag, n);
    }
    return head + contentHex;
}

/// Reads one value from hex (owned by the result).
inline std::unique_ptr<tev::asn1::CASN1Object> parseHex(const std::string& hex)
{
    return readMemory(hexBytes(hex.c_str()));
}

} // namespace pfxtest
