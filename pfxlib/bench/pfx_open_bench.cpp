// Speed of opening a protected PFX file through the flat interface: two DSTU 4145 keys and three
// certificates, MAC and PBKDF2 at the 10000 iterations written files use (goal: 100 ms or less).
#include <pfxlib/pfxkit.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

/// One DER value: tag, definite length, content.
Bytes tlv(std::uint8_t tag, const Bytes& content)
{
    // Braces select the initializer-list constructor: one element holding the tag, not a vector of
    // tag zeros.
    Bytes out{tag};
    const std::size_t n = content.size();
    // DER wants the shortest length form: 32 bytes of content give 20, 200 give 81 C8 and 300 give
    // 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
    } else {
        // Just the two low bytes of n are written, so content must stay below 65536 bytes.
        out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// 1.2.840.113549.1.12.10.1.<arc>, 1.2.840.113549.1.9.21, 1.2.840.113549.1.9.22.1,
// 1.2.804.2.1.1.1.1.3.1.1 and its standard curve 6.
Bytes bagOid(std::uint8_t arc)
{
    // Length 0x0B counts the ten fixed bytes and arc. The arc must be below 0x80 to stay a single
    // base-128 byte.
    return {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, arc};
}
const Bytes kLocalKeyId{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x15};
const Bytes kX509Cert{0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x01};
const Bytes kDstu{0x06, 0x0B, 0x2A, 0x86, 0x24, 0x02, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01};
const Bytes kCurve6{0x06, 0x0D, 0x2A, 0x86, 0x24, 0x02, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x02, 0x06};

Bytes attributes(std::uint8_t id)
{
    // Built from the inside out: a 34-byte OCTET STRING, a SET of 36, then with the 11-byte
    // identifier a SEQUENCE of 49 and the outer SET of 51.
    return tlv(0x31, tlv(0x30, cat({kLocalKeyId, tlv(0x31, tlv(0x04, Bytes(32, id)))})));
}

Bytes keyBag(std::uint8_t seed)
{
    Bytes d(32);
    for (std::size_t i = 0; i < 31; ++i) {
        // Wraps modulo 256 and gives each seed its own key: d[0] is 30 for seed 1 and 59 for seed
        // 2.
        d[i] = static_cast<std::uint8_t>(seed * 29 + i * 7 + 1);
    }
    d[31] = 1;
    // The private key structure: version 0, the algorithm with its curve identifier as parameter,
    // then the 32 key bytes.
    const Bytes info =
        tlv(0x30, cat({{0x02, 0x01, 0x00}, tlv(0x30, cat({kDstu, tlv(0x30, kCurve6)})), tlv(0x04, d)}));
    return tlv(0x30, cat({bagOid(1), tlv(0xA0, info), attributes(seed)}));
}

Bytes certBag(const Bytes& certificate, std::uint8_t id)
{
    return tlv(0x30,
               cat({bagOid(3), tlv(0xA0, tlv(0x30, cat({kX509Cert, tlv(0xA0, tlv(0x04, certificate))}))),
                    attributes(id)}));
}

/// The protected file of two keys and three certificates, written once.
const Bytes& file()
{
    // A function-local static runs the lambda on the first call only; later calls return the same
    // bytes.
    static const Bytes written = [] {
        std::ifstream f(std::string(PFX_BENCH_DATA) + "/certificate.der", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes certificate((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        pfxkit_handle h = nullptr;
        Bytes out;
        // Every failure leads to an empty result, which the benchmark reports as an error. With no
        // certificate the || stops before a handle is created, so there is nothing to close.
        if (certificate.empty() || pfxkit_create_new(&h, u"bench password") != PFX_OK) {
            return out;
        }
        // Keys get local key ids 1 and 2 and certificates 3 to 5, so no certificate shares an id
        // with a key.
        for (const Bytes& bag : {keyBag(1), keyBag(2), certBag(certificate, 3), certBag(certificate, 4),
                                 certBag(certificate, 5)}) {
            pfxkit_add_bag(h, bag.data(), static_cast<std::uint32_t>(bag.size()));
        }
        char* buffer = nullptr;
        int length = 0;
        if (pfxkit_get_encoded(h, 1, &buffer, &length) == PFX_OK) {
            // The bytes are copied out before the library's buffer is given back.
            out.assign(buffer, buffer + length);
            pfxkit_free_buffer(buffer);
        }
        pfxkit_close(h);
        return out;
    }();
    return written;
}

void PfxOpenTwoKeysThreeCertificates(benchmark::State& state)
{
    // Called before the timed loop, so building the file isn't measured.
    const Bytes& der = file();
    if (der.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        pfxkit_handle h = nullptr;
        if (pfxkit_open(&h, der.data(), static_cast<std::uint32_t>(der.size()), u"bench password") !=
            PFX_OK) {
            state.SkipWithError("open failed");
            // SkipWithError doesn't leave the loop by itself, so the break is needed.
            break;
        }
        // Closing lies inside the loop: it frees each handle and is part of the measured time.
        pfxkit_close(h);
    }
}
BENCHMARK(PfxOpenTwoKeysThreeCertificates)->Unit(benchmark::kMillisecond);

} // namespace
