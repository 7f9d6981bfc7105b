// The DER helpers every crypto-library-backed object kind writes, measures and reads through: the
// measured length is the written one, a decoded object ends where its DER form ends, and nothing,
// malformed or short input leaves no object, the end pointer untouched and the library's error
// queue as the kind asks.
#include "der_codec_impl.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <pkicore/ossl/base/ossl_ptr.h>

#include "cert_fixture.h"

namespace {

using kvo_objects::DerErrors;
using kvo_objects::derRead;
using kvo_objects::derWrite;

// A file that can't be opened or is empty gives an empty vector, not an exception, so the tests
// assert on the size before they use the bytes.
std::vector<unsigned char> leafDer()
{
    std::ifstream in(certData("cert_rsa_leaf.der"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DerCodec, MeasuredWrittenAndReadFormsAgree)
{
    std::vector<unsigned char> der = leafDer();
    ASSERT_FALSE(der.empty());
    // The reader reports through end where the object stopped. For a file holding one certificate
    // and nothing more, that is one past its last byte.
    unsigned char* end = nullptr;
    const kvo::ossl::X509Ptr cert(
        derRead(d2i_X509, der.data(), static_cast<int>(der.size()), end, DerErrors::Keep));
    ASSERT_NE(nullptr, cert);
    EXPECT_EQ(der.data() + der.size(), end);

    // A null output pointer asks for the length alone, as in the library's own i2d functions.
    const int n = derWrite(i2d_X509, cert.get(), nullptr, DerErrors::Keep);
    ASSERT_EQ(static_cast<int>(der.size()), n);
    // The buffer is one byte longer than the form, and that spare byte keeps the filler 0xA5, so a
    // write of even one byte too many shows.
    std::vector<unsigned char> out(der.size() + 1, 0xA5);
    EXPECT_EQ(n, derWrite(i2d_X509, cert.get(), out.data(), DerErrors::Keep));
    EXPECT_TRUE(std::equal(der.begin(), der.end(), out.begin()));
    EXPECT_EQ(0xA5, out.back()); // nothing written past the form
}

TEST(DerCodec, NothingToCodeGivesNothing)
{
    unsigned char buf[8] = {};
    EXPECT_EQ(0, derWrite(i2d_X509, static_cast<X509*>(nullptr), buf, DerErrors::Clear));
    EXPECT_EQ(0, derWrite(i2d_X509, static_cast<X509*>(nullptr), nullptr, DerErrors::Clear));

    unsigned char byte = 0x30;
    // One past the byte is a valid pointer that differs from both null and the input's start, so a
    // reader that resets end on refusal is caught.
    unsigned char* const untouched = &byte + 1;
    for (const int len : {0, -1}) {
        unsigned char* end = untouched;
        EXPECT_EQ(nullptr, derRead(d2i_X509, &byte, len, end, DerErrors::Keep));
        EXPECT_EQ(untouched, end);
    }
    // A null input is refused even with a positive length, before the 10 bytes it promises are
    // looked at.
    unsigned char* end = untouched;
    EXPECT_EQ(nullptr, derRead(d2i_X509, nullptr, 10, end, DerErrors::Keep));
    EXPECT_EQ(untouched, end);
}

TEST(DerCodec, BadInputLeavesNoObjectAndTheErrorsAsAsked)
{
    const std::vector<unsigned char> der = leafDer();
    ASSERT_GT(der.size(), 16u);
    struct Row
    {
        const char* name;
        std::vector<unsigned char> bytes;
        DerErrors errors;
        bool queued;
    };
    // With the last byte dropped, the outer length asks for one byte more than is there.
    const std::vector<unsigned char> truncated(der.begin(), der.end() - 1);
    // The header announces a sequence of 3 content bytes, but 2 follow.
    const std::vector<unsigned char> junk = {0x30, 0x03, 0x02, 0x01};
    const Row rows[] = {
        {"truncated, errors kept", truncated, DerErrors::Keep, true},
        {"truncated, errors cleared", truncated, DerErrors::Clear, false},
        {"short sequence, errors kept", junk, DerErrors::Keep, true},
        {"short sequence, errors cleared", junk, DerErrors::Clear, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Errors left over from an earlier row would make the queue look filled, so it starts
        // empty.
        ERR_clear_error();
        std::vector<unsigned char> bytes = row.bytes;
        unsigned char* const untouched = bytes.data() + bytes.size();
        unsigned char* end = untouched;
        EXPECT_EQ(nullptr, derRead(d2i_X509, bytes.data(), static_cast<int>(bytes.size()), end, row.errors));
        EXPECT_EQ(untouched, end);
        EXPECT_EQ(row.queued, ERR_peek_error() != 0);
        ERR_clear_error();
    }
}

} // namespace
