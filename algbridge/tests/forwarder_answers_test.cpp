// Every forwarder reaches the provider function it names: driven only through the Kvo_ names, each
// row must give answers computed independently of the provider (a slow reference model of GOST
// 28147 and GOST 34.311, the DSTU 4145 worked example). A forwarder wired to a sibling with the
// same prototype (SetSync for SetImit, a key-agreement function for a signature one) fails its row.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <algprov/csp_status.h>
#include <algprov/g28147.h>
#include <testsupport/vectors.h>

namespace {

using testsupport::Bytes;
using testsupport::toHex;

// Checks the forwarders by behaviour, running a table of named rows against known answers. The
// vectors are read once from a data file into four groups; small helpers make contexts, run data
// through them and turn results into hex for comparison. A row makes the contexts it needs through
// the Kvo_ names, compares what comes out and destroys them, so rows share no handles. They do
// share the provider's default S-block, which the test at the end saves first and restores after
// each row. Helpers use EXPECT checks, so a failure is recorded and the run goes on.
struct Vectors
{
    testsupport::VectorCase cipher;
    testsupport::VectorCase mac;
    testsupport::VectorCase hash;
    testsupport::VectorCase dstu;
};

// Gives every caller the same constant set, built on the first call. The cached hex strings
// further down can rely on it never changing during the run.
const Vectors& vectors()
{
    static const Vectors v = [] {
        // KVO_TEST_DATA must be a string literal supplied by the build, because it is joined to
        // the file name by literal concatenation.
        const std::string path = KVO_TEST_DATA "/forwarders.vec";
        Vectors r;
        // The chained conditional picks the member to assign to, so a later case of the same group
        // replaces an earlier one. A group name other than cipher, mac or hash lands in dstu, so a
        // new group needs its own branch or it overwrites the DSTU vectors.
        for (const auto& c : testsupport::readVectors(path)) {
            (c.group == "cipher" ? r.cipher
             : c.group == "mac"  ? r.mac
             : c.group == "hash" ? r.hash
                                 : r.dstu) = c;
        }
        return r;
    }();
    return v;
}

// The starting mode for most cipher rows. Those rows process data straight after creating the
// context, with no SetSync or Begin, which keeps the key and S-block as the inputs under test.
constexpr uint32_t kSsEncrypt = CSP_G28147_SS | CSP_G28147_ENCRYPT;

// ---- GOST 28147 cipher contexts ----

CSPHandle cipherCtx(uint32_t mode, const Bytes* sblock, const Bytes& key)
{
    // EXPECT is used because gtest's fatal ASSERT macros cannot be used in a function that returns
    // a value. If creation fails, the failure is recorded and the handle is still returned to the
    // row.
    CSPHandle h = 0;
    EXPECT_EQ(CSP_OK,
              Kvo_CSPG28147CreateCtx(&h, mode, sblock != nullptr ? sblock->data() : nullptr, key.data()));
    return h;
}

// Takes the data by value because ProcessData works in place: the caller's plaintext stays intact,
// and the copy holds the output that is turned into hex.
std::string process(CSPHandle h, Bytes data)
{
    EXPECT_EQ(CSP_OK, Kvo_CSPG28147ProcessData(h, data.data(), data.size()));
    return toHex(data);
}

std::string cipherImit(CSPHandle h)
{
    // Reads the full 8-byte MAC, although the length argument lets a caller pass another size. The
    // buffer starts as zeros so that a call that writes nothing gives a fixed wrong answer and not
    // stray stack bytes.
    uint8_t out[8] = {};
    uint32_t len = 8;
    EXPECT_EQ(CSP_OK, Kvo_CSPG28147GetImit(h, out, &len));
    return toHex(out, 8);
}

// ---- GOST 28147 MAC contexts ----

CSPHandle macCtx(const Bytes* sblock, const Bytes& key)
{
    CSPHandle h = 0;
    EXPECT_EQ(CSP_OK, Kvo_CSPImitCreateCtx(&h, sblock != nullptr ? sblock->data() : nullptr, key.data()));
    return h;
}

// Finishes the MAC and returns it as 16 hex digits. The length goes in as the buffer's capacity
// and must come back as 8, the size of the value written.
std::string macFinal(CSPHandle h)
{
    uint8_t out[8] = {};
    uint32_t len = 8;
    EXPECT_EQ(CSP_OK, Kvo_CSPImitFinal(h, out, &len));
    EXPECT_EQ(8u, len);
    return toHex(out, 8);
}

// ---- GOST 34.311 hash contexts ----

CSPHandle hashCtx(const Bytes& sblock)
{
    CSPHandle h = 0;
    EXPECT_EQ(CSP_OK, Kvo_CSPG3411CreateCtx(&h, sblock.data()));
    return h;
}

// Finishes the hash and returns all 32 bytes as 64 hex digits, in the order the provider writes
// them. The DSTU rows need the reversed order, which is why they take their own DataHashNumber
// vector.
std::string hashFinal(CSPHandle h)
{
    uint8_t out[32] = {};
    uint32_t len = 32;
    EXPECT_EQ(CSP_OK, Kvo_CSPG3411Final(h, out, &len));
    return toHex(out, 32);
}

// ---- DSTU 4145 ----

__Kvo_CDSTUBigNum number(const Bytes& b)
{
    __Kvo_CDSTUBigNum n;
    // Clears the whole 257-byte record, so the bytes of value beyond length are zero and not
    // indeterminate when the record is copied or passed on.
    std::memset(&n, 0, sizeof n);
    // The length field is one byte, so an input of 255 bytes is the longest that can be described;
    // 256 would wrap to 0.
    n.length = static_cast<uint8_t>(b.size());
    // An empty vector may give a null data pointer, and memcpy must not be given null even for a
    // size of 0. The record then stays all zero with length 0, the form agreementKey uses for its
    // missing y.
    if (!b.empty()) {
        std::memcpy(n.value, b.data(), b.size());
    }
    return n;
}

// Prints exactly length bytes, without trimming. A number returned with one leading zero byte more
// or less than the vector therefore fails the comparison, even though its value is equal.
std::string hexOf(const __Kvo_CDSTUBigNum& n)
{
    return toHex(n.value, n.length);
}

// Parses a decimal vector field and stores it low byte first, as the parameter record's 32-bit
// fields need. For example 163 becomes A3 00 00 00. Text that is not a number makes stoul throw,
// which fails the test.
void setLe32(uint8_t* p, const std::string& decimal)
{
    const auto v = static_cast<uint32_t>(std::stoul(decimal));
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Reads back what setLe32 writes, so A3 00 00 00 gives 163. The top byte is widened to unsigned
// before the shift, since a byte of 0x80 or more shifted by 24 as a plain int would not fit.
uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The worked example's curve with its own base point.
__Kvo_CDSTUDomainParams exampleParams()
{
    const auto& d = vectors().dstu;
    __Kvo_CDSTUDomainParams p;
    // Fields not assigned below stay zero, sigBits among them. No signature length is thus asked
    // for, and the DSTUSignHash row checks the 42 bytes that result.
    std::memset(&p, 0, sizeof p);
    setLe32(p.m, d.text("M"));
    setLe32(p.k1, d.text("K1"));
    setLe32(p.k2, d.text("K2"));
    setLe32(p.k3, d.text("K3"));
    setLe32(p.a, d.text("A"));
    p.b = number(d.bytes("B"));
    p.n = number(d.bytes("N"));
    p.p.x = number(d.bytes("Px"));
    p.p.y = number(d.bytes("Py"));
    return p;
}

// The record needs no clearing of its own: number fills both 257-byte halves completely, and
// together they make up the 514-byte point.
__Kvo_CDSTUPoint point(const Bytes& x, const Bytes& y)
{
    __Kvo_CDSTUPoint q;
    q.x = number(x);
    q.y = number(y);
    return q;
}

// The example's public key as a signature context holds it: -d P in DSTU form, x and y.
__Kvo_CDSTUPoint signatureKey()
{
    return point(vectors().dstu.bytes("Qx"), vectors().dstu.bytes("Qy"));
}

// The example's key as a key-agreement context holds it: d P in octet form (04, x, y; no y record).
__Kvo_CDSTUPoint agreementKey()
{
    // On a binary curve the negative of (x, y) is (x, x + y). The signature key and this one are
    // negatives of each other, so Qx serves both and just y needs a separate vector. The 04 prefix
    // marks an uncompressed point with both coordinates following.
    Bytes octets = {0x04};
    const Bytes x = vectors().dstu.bytes("Qx");
    const Bytes y = vectors().dstu.bytes("AgreementQy");
    octets.insert(octets.end(), x.begin(), x.end());
    octets.insert(octets.end(), y.begin(), y.end());
    return point(octets, {});
}

// The slash keeps x and y apart, so bytes that moved from one coordinate to the other cannot
// compare equal. In octet form y is empty and the text ends with the slash.
std::string hexOf(const __Kvo_CDSTUPoint& q)
{
    return hexOf(q.x) + "/" + hexOf(q.y);
}

// The base point as GetParams gives it: x and y in a signature context, octets in a key-agreement one.
std::string expectedBase(bool agreement)
{
    // Builds the text in the same shape as hexOf gives for a point. The agreement form ends in a
    // slash for the empty y record; without it, a correct base point would not match.
    const std::string x = toHex(vectors().dstu.bytes("Px"));
    const std::string y = toHex(vectors().dstu.bytes("Py"));
    return agreement ? "04" + x + y + "/" : x + "/" + y;
}

// A signature (or key-agreement) context on the example curve, with the example's private key
// when asked.
CSPHandle dstuCtx(bool agreement, bool withPrivateKey)
{
    // Shared set-up for both kinds of context: create, set the curve, then add keys. The curve
    // comes first because the key checks need its arithmetic. The caller must destroy the handle
    // with the function of the same kind.
    CSPHandle h = 0;
    const __Kvo_CDSTUDomainParams p = exampleParams();
    const __Kvo_CDSTUBigNum d = number(vectors().dstu.bytes("D"));
    if (agreement) {
        EXPECT_EQ(CSP_OK, Kvo_DSTUDHCreateCtx(&h, nullptr));
        // The last argument of 1 asks the provider to check the parameters, so a context that
        // passes here sits on a curve and base point the provider has accepted.
        EXPECT_EQ(CSP_OK, Kvo_DSTUDHSetParams(h, &p, 1));
        if (withPrivateKey) {
            // One call gives the context a complete pair: d is taken from the vectors in place of
            // a random number and the public key d P follows from it. Rows can then compare both
            // halves with known values.
            EXPECT_EQ(CSP_OK, Kvo_DSTUDHGenerateKeysDebug(h, &d));
        }
    } else {
        EXPECT_EQ(CSP_OK, Kvo_DSTUCreateCtx(&h, nullptr));
        EXPECT_EQ(CSP_OK, Kvo_DSTUSetParams(h, &p, 1));
        if (withPrivateKey) {
            const __Kvo_CDSTUPoint q = signatureKey();
            // The public key must be in place before the private one, because the check on the
            // next line compares d with the key the context already holds.
            EXPECT_EQ(CSP_OK, Kvo_DSTUSetPublicKey(h, &q, 1));
            EXPECT_EQ(CSP_OK, Kvo_DSTUSetPrivateKey(h, &d, 1)); // checked against the public key
        }
    }
    return h;
}

// A signature context holding only the example's public key.
CSPHandle verifier()
{
    // Uses no private key, so a signature that verifies here was accepted on the strength of the
    // public key alone. Rows that sign use a separate context for that reason.
    const CSPHandle h = dstuCtx(false, false);
    const __Kvo_CDSTUPoint q = signatureKey();
    EXPECT_EQ(CSP_OK, Kvo_DSTUSetPublicKey(h, &q, 1));
    return h;
}

std::string publicKey(CSPHandle h, bool agreement)
{
    // Asks for the uncompressed form with the final 0. The record starts as zeros, so a call that
    // writes nothing gives a bare slash, which matches neither expected key.
    __Kvo_CDSTUPoint q{};
    EXPECT_EQ(CSP_OK, agreement ? Kvo_DSTUDHGetPublicKey(h, &q, 0) : Kvo_DSTUGetPublicKey(h, &q, 0));
    return hexOf(q);
}

std::string basePoint(CSPHandle h, bool agreement)
{
    // Reads the whole parameter record but returns just the point, the part that GenerateBasePoint
    // changes and the standard curve does not share with the example.
    __Kvo_CDSTUDomainParams p{};
    EXPECT_EQ(CSP_OK, agreement ? Kvo_DSTUDHGetParams(h, &p, 0) : Kvo_DSTUGetParams(h, &p, 0));
    return hexOf(p.p);
}

// One entry of the table. The check takes the vectors as an argument and captures nothing, so a
// row depends on its own code and on the provider's global state, not on the rows before it.
struct Row
{
    // Shown with any failure of the row through SCOPED_TRACE, which is how a wrongly wired
    // forwarder is identified when several rows share the same helper.
    const char* name;
    std::function<void(const Vectors&)> check;
};

// Kept as a cached string since several rows compare with it. The value must come from
// signatureKey and not from a context, or the comparison would test the provider against itself.
const std::string& signatureKeyHex()
{
    static const std::string h = hexOf(signatureKey());
    return h;
}

// The counterpart for key agreement, in octet form. It differs from the signature key's text both
// in shape and in y, so a key from the wrong kind of context cannot match.
const std::string& agreementKeyHex()
{
    static const std::string h = hexOf(agreementKey());
    return h;
}

// Builds the table anew on a call. A forwarder added to the library needs a row here and a change
// to the expected row count in the test; the count is what reminds a maintainer who adds one
// without the other.
std::vector<Row> rows()
{
    return {
        // Start-up.
        {"CSPInitialize", [](const Vectors&) { EXPECT_EQ(CSP_OK, Kvo_CSPInitialize()); }},
        {"DSTUCSPInitialize", [](const Vectors&) { EXPECT_EQ(CSP_OK, Kvo_DSTUCSPInitialize()); }},
        {"CSPSetDefaultSblock",
         [](const Vectors& v) {
             // A MAC context given no S-block takes the default set through the forwarder.
             CSPHandle h = macCtx(nullptr, v.mac.bytes("Key"));
             // The same data is used before and after the default set is replaced, so the S-block
             // is the one thing that differs between the two MACs.
             const Bytes data = v.mac.bytes("Data");
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             // This answer holds just while the provider's original default set is in force, so
             // the row needs every earlier row to have left it restored.
             EXPECT_EQ(toHex(v.mac.bytes("MacDefaultSblock")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
             const Bytes sblock = v.mac.bytes("Sblock");
             // Changes a setting that all contexts created without an S-block depend on, outside
             // this row too. The test loop puts the old set back after the row returns.
             Kvo_CSPSetDefaultSblock(sblock.data());
             // A new context is created after the change, again with a null S-block. Reusing the
             // old one would leave open which set it had been given at creation.
             h = macCtx(nullptr, v.mac.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             // The expected value is the MAC that the other rows get by passing this S-block
             // explicitly, which shows that the forwarder delivered these very 128 bytes.
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},

        // GOST 28147 cipher contexts.
        {"CSPG28147CreateCtx",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const CSPHandle h = cipherCtx(kSsEncrypt, &sblock, v.cipher.bytes("Key"));
             // The answer depends on the key, the S-block and the mode together, so an argument
             // that went astray in the four-argument forwarder shows up here.
             EXPECT_EQ(toHex(v.cipher.bytes("Ecb")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147ProcessData",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes sync = v.cipher.bytes("Sync");
             const CSPHandle h =
                 cipherCtx(CSP_G28147_GAMMA | CSP_G28147_ENCRYPT, &sblock, v.cipher.bytes("Key"));
             // The sync value is set before Begin, because Begin starts the gamma from it. In the
             // opposite order the gamma would not be started from this value.
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSync(h, sync.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h));
             // Gamma mode is used in place of simple substitution so that the row also covers data
             // that depends on a started context.
             EXPECT_EQ(toHex(v.cipher.bytes("Gamma")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147SetMode",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes sync = v.cipher.bytes("Sync");
             const CSPHandle h = cipherCtx(kSsEncrypt, &sblock, v.cipher.bytes("Key"));
             // The context was created for simple substitution, so a SetMode that had no effect
             // would give the Ecb answer and not Cfb.
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetMode(h, CSP_G28147_GAMMA_FB | CSP_G28147_ENCRYPT));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSync(h, sync.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h));
             EXPECT_EQ(toHex(v.cipher.bytes("Cfb")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147SetSync",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes sync = v.cipher.bytes("Sync");
             const CSPHandle h =
                 cipherCtx(CSP_G28147_GAMMA_FB | CSP_G28147_ENCRYPT, &sblock, v.cipher.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSync(h, sync.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h));
             // The sync value enters the first block of gamma. Had the call gone to SetImit, which
             // has the same prototype, the context would run without this sync and the ciphertext
             // would differ.
             EXPECT_EQ(toHex(v.cipher.bytes("Cfb")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147GetSync",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes sync = v.cipher.bytes("Sync");
             const CSPHandle h =
                 cipherCtx(CSP_G28147_GAMMA_FB | CSP_G28147_ENCRYPT, &sblock, v.cipher.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSync(h, sync.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h));
             // Data is run through first so that the feedback register moves away from the sync
             // value. Without this step GetSync and GetGamma could give equal answers and a mix-up
             // would go unseen.
             process(h, v.cipher.bytes("Plain"));
             uint8_t out[8] = {};
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147GetSync(h, out));
             // The sync value must come back as it was set, although blocks have been processed
             // since.
             EXPECT_EQ(toHex(sync), toHex(out, 8));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147GetGamma",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes sync = v.cipher.bytes("Sync");
             const CSPHandle h =
                 cipherCtx(CSP_G28147_GAMMA_FB | CSP_G28147_ENCRYPT, &sblock, v.cipher.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSync(h, sync.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h));
             // The output is not needed here; the call is made to move the register on. The row
             // differs from the previous one just in the getter it calls, and the two expect
             // different values.
             process(h, v.cipher.bytes("Plain"));
             uint8_t out[8] = {};
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147GetGamma(h, out));
             EXPECT_EQ(toHex(v.cipher.bytes("CfbRegister")), toHex(out, 8)); // the last cipher block
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147SetKey",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes key = v.cipher.bytes("Key");
             // Starts with the wrong key on purpose. The Ecb answer belongs to Key, so it can
             // appear only if SetKey replaced Key2.
             const CSPHandle h = cipherCtx(kSsEncrypt, &sblock, v.cipher.bytes("Key2"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetKey(h, key.data()));
             EXPECT_EQ(toHex(v.cipher.bytes("Ecb")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147GetKey",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const CSPHandle h = cipherCtx(kSsEncrypt, &sblock, v.cipher.bytes("Key"));
             uint8_t out[32] = {};
             // Starts with a length that is too small, to exercise the size query: the call is
             // refused and the needed size, 32, is written back.
             uint32_t len = 8;
             EXPECT_EQ(CSP_ERR_SHORT_BUFFER, Kvo_CSPG28147GetKey(h, out, &len));
             EXPECT_EQ(32u, len);
             // Passes the same len variable, now 32 from the refused call, as a caller who asks
             // for the size first would do.
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147GetKey(h, out, &len));
             EXPECT_EQ(toHex(v.cipher.bytes("Key")), toHex(out, 32));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147SetSblock",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             // Created with the default set, which gives another ciphertext for the same key, so
             // the Ecb answer shows that the later call installed the explicit S-block.
             const CSPHandle h = cipherCtx(kSsEncrypt, nullptr, v.cipher.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSblock(h, sblock.data()));
             EXPECT_EQ(toHex(v.cipher.bytes("Ecb")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147GenerateKey",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const CSPHandle h = cipherCtx(kSsEncrypt, &sblock, v.cipher.bytes("Key"));
             // The new key is random, so there is no fixed answer; the row checks that the old key
             // and the old ciphertext are both gone. A 32-byte random key equal to the old one by
             // chance is not a practical concern.
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147GenerateKey(h));
             uint8_t out[32] = {};
             uint32_t len = 32;
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147GetKey(h, out, &len));
             EXPECT_NE(toHex(v.cipher.bytes("Key")), toHex(out, 32));
             // Checks the key in use, not just the key reported: a GenerateKey that changed what
             // GetKey returns but not the cipher would fail here.
             EXPECT_NE(toHex(v.cipher.bytes("Ecb")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147Begin",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes sync = v.cipher.bytes("Sync");
             const CSPHandle h =
                 cipherCtx(CSP_G28147_GAMMA | CSP_G28147_ENCRYPT, &sblock, v.cipher.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetSync(h, sync.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h));
             // Moves the gamma on past the start. If the second Begin did nothing, the next call
             // would continue from there and give other bytes than the first run.
             process(h, v.cipher.bytes("Plain"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147Begin(h)); // the gamma starts again from the sync value
             EXPECT_EQ(toHex(v.cipher.bytes("Gamma")), process(h, v.cipher.bytes("Plain")));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147GetImit",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             // The IMIT flag is added to the encryption mode, so the same ProcessData call that
             // encrypts also builds up the MAC which GetImit reads.
             const CSPHandle h = cipherCtx(kSsEncrypt | CSP_G28147_IMIT, &sblock, v.cipher.bytes("Key"));
             process(h, v.cipher.bytes("Plain"));
             EXPECT_EQ(toHex(v.cipher.bytes("Mac")), cipherImit(h));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147SetImit",
         [](const Vectors& v) {
             const Bytes sblock = v.cipher.bytes("Sblock");
             const Bytes start = v.cipher.bytes("Start");
             const CSPHandle h = cipherCtx(kSsEncrypt | CSP_G28147_IMIT, &sblock, v.cipher.bytes("Key"));
             // The start value has to be set before any data, since the MAC chains from it. The
             // expected value differs from the plain Mac vector, so a call that was lost or sent
             // to SetSync is noticed.
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147SetImit(h, start.data()));
             process(h, v.cipher.bytes("Plain"));
             EXPECT_EQ(toHex(v.cipher.bytes("MacFromStart")), cipherImit(h));
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147DuplicateCtx",
         [](const Vectors& v) {
             // The provider does not duplicate cipher contexts (their generator cannot be copied).
             const CSPHandle h = cipherCtx(kSsEncrypt, nullptr, v.cipher.bytes("Key"));
             // Starts at 1 and not 0, so that the check for 0 below proves the refused call
             // cleared the output handle and did not merely leave it alone.
             CSPHandle copy = 1;
             EXPECT_EQ(CSP_ERR_BAD_ARG, Kvo_CSPG28147DuplicateCtx(&copy, h));
             EXPECT_EQ(0u, copy);
             Kvo_CSPG28147DestroyCtx(h);
         }},
        {"CSPG28147DestroyCtx",
         [](const Vectors& v) {
             const CSPHandle h = cipherCtx(kSsEncrypt, nullptr, v.cipher.bytes("Key"));
             // The result is checked here, unlike in the clean-up calls of the other rows, because
             // destruction is what this row is about.
             EXPECT_EQ(CSP_OK, Kvo_CSPG28147DestroyCtx(h));
             uint8_t out[8];
             // The handle value is kept and used once more: the provider must answer with an error
             // code, which shows that the context is really gone. The buffer is never read, so it
             // needs no start value.
             EXPECT_EQ(CSP_ERR_ZERO_HANDLE, Kvo_CSPG28147GetSync(h, out));
         }},

        // GOST 28147 MAC contexts.
        {"CSPImitCreateCtx",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             // Checks key and S-block in one answer. Both are pointers of the same type, so the
             // compiler would not notice if they were swapped on the way.
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitUpdate",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             // Splits at 5 bytes, inside the first 8-byte block. The context has to keep those
             // bytes and join them with the next call's data; a split at a multiple of 8 would not
             // test that.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), 5));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data() + 5, data.size() - 5));
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitFinal",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             uint8_t out[8] = {};
             uint32_t len = 4;
             // A buffer of 4 bytes is refused and the needed length, 8, reported. The MAC computed
             // so far must survive the refusal.
             EXPECT_EQ(CSP_ERR_SHORT_BUFFER, Kvo_CSPImitFinal(h, out, &len));
             EXPECT_EQ(8u, len);
             // Repeats Final on the same context. The right MAC shows that the refused call had
             // neither finished nor padded the data.
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitGet",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             // Final with two null pointers finishes the MAC without handing it out, so the value
             // below can have come from Get alone.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitFinal(h, nullptr, nullptr));
             uint8_t out[8] = {};
             uint32_t len = 8;
             EXPECT_EQ(CSP_OK, Kvo_CSPImitGet(h, out, &len));
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), toHex(out, 8));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitBegin",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             // Feeds 11 unrelated bytes: one whole block of 8, which changes the MAC value, and 3
             // left waiting. Begin has to discard both, or the MAC below comes out wrong. The
             // vector's data must have at least 14 bytes.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data() + 3, 11));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitBegin(h));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitSetImit",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const Bytes start = v.mac.bytes("Start");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             // Set before the first Update for the same reason as in the cipher row: data already
             // taken in would have been chained from the old value.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitSetImit(h, start.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             EXPECT_EQ(toHex(v.mac.bytes("MacFromStart")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitSetKey",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const Bytes key2 = v.mac.bytes("Key2");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             // SetKey and SetImit share a prototype. The separate MacKey2 answer tells them apart,
             // since a start value under the old key would give neither Mac nor MacKey2.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitSetKey(h, key2.data()));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), data.size()));
             EXPECT_EQ(toHex(v.mac.bytes("MacKey2")), macFinal(h));
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitDuplicateCtx",
         [](const Vectors& v) {
             const Bytes sblock = v.mac.bytes("Sblock");
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(&sblock, v.mac.bytes("Key"));
             // Ten bytes are one whole block and 2 more, so the copy has to carry the running MAC
             // as well as the unfinished block.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(h, data.data(), 10));
             CSPHandle copy = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPImitDuplicateCtx(&copy, h));
             EXPECT_NE(0u, copy);
             // Just the copy receives the rest of the data. It reaches the full answer only if it
             // took over the state of the original at the time of duplication.
             EXPECT_EQ(CSP_OK, Kvo_CSPImitUpdate(copy, data.data() + 10, data.size() - 10));
             EXPECT_EQ(toHex(v.mac.bytes("Mac")), macFinal(copy));
             // The copy is a context of its own and needs its own destroy call; destroying one of
             // the two does not stand in for the other.
             Kvo_CSPImitDestroyCtx(copy);
             Kvo_CSPImitDestroyCtx(h);
         }},
        {"CSPImitDestroyCtx",
         [](const Vectors& v) {
             const Bytes data = v.mac.bytes("Data");
             const CSPHandle h = macCtx(nullptr, v.mac.bytes("Key"));
             EXPECT_EQ(CSP_OK, Kvo_CSPImitDestroyCtx(h));
             // The data is valid and the handle is not, so the error can be put down to the
             // destroyed handle.
             EXPECT_EQ(CSP_ERR_ZERO_HANDLE, Kvo_CSPImitUpdate(h, data.data(), data.size()));
         }},

        // GOST 34.311 hash contexts.
        {"CSPG3411CreateCtx",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data(), data.size()));
             // The hash depends on the S-block passed at creation. The vector's own set is used
             // and not the default, so a lost S-block argument gives another value.
             EXPECT_EQ(toHex(v.hash.bytes("Hash")), hashFinal(h));
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411Update",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             // Feeding one byte at a time takes the context through every fill level of its
             // 32-byte block, and the result must equal that of a single call. An empty data
             // vector would skip the loop altogether.
             for (const uint8_t b : data) {
                 EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, &b, 1));
             }
             EXPECT_EQ(toHex(v.hash.bytes("Hash")), hashFinal(h));
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411Final",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data(), data.size()));
             uint8_t out[32];
             // Half of the 32 bytes needed. The refusal must leave the hash unfinished, because
             // the helper below calls Final again on the same context and expects the right value.
             uint32_t len = 16;
             EXPECT_EQ(CSP_ERR_SHORT_BUFFER, Kvo_CSPG3411Final(h, out, &len));
             EXPECT_EQ(toHex(v.hash.bytes("Hash")), hashFinal(h));
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411GetHesh",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data(), data.size()));
             // As in the MAC row, null pointers finish the hash without returning it, and GetHesh
             // then has to supply it.
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Final(h, nullptr, nullptr));
             uint8_t out[32] = {};
             uint32_t len = 32;
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411GetHesh(h, out, &len));
             EXPECT_EQ(toHex(v.hash.bytes("Hash")), toHex(out, 32));
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411SetHesh",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const Bytes start = v.hash.bytes("Start");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             // Unlike the MAC's start value this one is passed with its length, which is taken
             // from the vector and narrowed to the 32 bits the provider expects.
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411SetHesh(h, start.data(), static_cast<uint32_t>(start.size())));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data(), data.size()));
             EXPECT_EQ(toHex(v.hash.bytes("HashFromStart")), hashFinal(h));
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411Begin",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const Bytes start = v.hash.bytes("Start");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411SetHesh(h, start.data(), static_cast<uint32_t>(start.size())));
             // Leaves 9 bytes waiting, less than one 32-byte block, on top of a start vector that
             // is not the default. Begin has both to clear, and the plain Hash answer appears only
             // if it does.
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data() + 7, 9));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Begin(h)); // zero start vector, nothing absorbed
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data(), data.size()));
             EXPECT_EQ(toHex(v.hash.bytes("Hash")), hashFinal(h));
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411DuplicateCtx",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             // Forty bytes are one full 32-byte block and 8 more, so the duplicate needs the hash
             // state, the running totals and the partly filled block to finish correctly.
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(h, data.data(), 40));
             CSPHandle copy = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411DuplicateCtx(&copy, h));
             EXPECT_NE(0u, copy);
             // The original is left at 40 bytes while the copy goes on to the end. The vector's
             // data must be at least 40 bytes long, or the subtraction would wrap.
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411Update(copy, data.data() + 40, data.size() - 40));
             EXPECT_EQ(toHex(v.hash.bytes("Hash")), hashFinal(copy));
             Kvo_CSPG3411DestroyCtx(copy);
             Kvo_CSPG3411DestroyCtx(h);
         }},
        {"CSPG3411DestroyCtx",
         [](const Vectors& v) {
             const Bytes data = v.hash.bytes("Data");
             const CSPHandle h = hashCtx(v.hash.bytes("Sblock"));
             EXPECT_EQ(CSP_OK, Kvo_CSPG3411DestroyCtx(h));
             // Uses the dead handle with good data, so that the handle is the one thing left to
             // refuse.
             EXPECT_EQ(CSP_ERR_ZERO_HANDLE, Kvo_CSPG3411Update(h, data.data(), data.size()));
         }},

        // Generator contexts: random output, so the rows check what each call must and must not do.
        {"CSPRandomCreateCtx",
         [](const Vectors&) {
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomCreateCtx(&h));
             EXPECT_NE(0u, h);
             uint8_t out[32] = {};
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomGenerateBuffer(h, out, sizeof out));
             // The buffer was all zero, so 64 zero digits would mean that nothing was written.
             // Thirty-two random bytes that are all zero by chance need not be reckoned with.
             EXPECT_NE(std::string(64, '0'), toHex(out, sizeof out));
             Kvo_CSPRandomDestroyCtx(h);
         }},
        {"CSPRandomGenerateBuffer",
         [](const Vectors&) {
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomCreateCtx(&h));
             uint8_t a[32] = {};
             uint8_t b[32] = {};
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomGenerateBuffer(h, a, sizeof a));
             // Two calls on one context must give different output, which shows that the generator
             // moves on between calls and does not start again.
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomGenerateBuffer(h, b, sizeof b));
             EXPECT_NE(std::string(64, '0'), toHex(a, sizeof a));
             EXPECT_NE(toHex(a, sizeof a), toHex(b, sizeof b));
             Kvo_CSPRandomDestroyCtx(h);
         }},
        {"CSPRandomUpdateSeed",
         [](const Vectors&) {
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomCreateCtx(&h));
             // A seed of zeros makes a write visible: a function that filled the buffer would
             // leave something other than zeros. Adding it must not fail, although it carries no
             // randomness itself.
             uint8_t seed[16] = {};
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomUpdateSeed(h, seed, sizeof seed));
             EXPECT_EQ(std::string(32, '0'), toHex(seed, sizeof seed)); // read, never written
             // Handle 0 never belongs to a context here, so the call must be refused even with a
             // valid buffer and length.
             EXPECT_EQ(CSP_ERR_ZERO_HANDLE, Kvo_CSPRandomUpdateSeed(0, seed, sizeof seed));
             Kvo_CSPRandomDestroyCtx(h);
         }},
        {"CSPRandomDuplicateCtx",
         [](const Vectors&) {
             // Generator contexts are not duplicated: a copy would repeat the original's output.
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomCreateCtx(&h));
             // Starts non-zero for the same purpose as in the cipher row: the refused call must
             // set it to 0, so a caller who ignores the status does not hold a stale handle.
             CSPHandle copy = 1;
             EXPECT_EQ(CSP_ERR_BAD_ARG, Kvo_CSPRandomDuplicateCtx(&copy, h));
             EXPECT_EQ(0u, copy);
             Kvo_CSPRandomDestroyCtx(h);
         }},
        {"CSPRandomDestroyCtx",
         [](const Vectors&) {
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomCreateCtx(&h));
             EXPECT_EQ(CSP_OK, Kvo_CSPRandomDestroyCtx(h));
             uint8_t out[8];
             // Checks the status alone. The buffer stays unset, and nothing reads it after the
             // refusal.
             EXPECT_EQ(CSP_ERR_ZERO_HANDLE, Kvo_CSPRandomGenerateBuffer(h, out, sizeof out));
         }},

        // DSTU 4145 signature contexts on the worked example.
        {"DSTUGetStdCurve",
         [](const Vectors& v) {
             // Curve 1 is the example's curve with another base point.
             __Kvo_CDSTUDomainParams p{};
             // Curve numbers start at 1 here, whereas Kvo_getStdDomainParams takes an index from
             // 0; both mean the same curve for number 1 and index 0.
             EXPECT_EQ(CSP_OK, Kvo_DSTUGetStdCurve(1, &p));
             EXPECT_EQ(163u, le32(p.m));
             EXPECT_EQ(7u, le32(p.k1));
             EXPECT_EQ(1u, le32(p.a));
             EXPECT_EQ(toHex(v.dstu.bytes("B")), hexOf(p.b));
             EXPECT_EQ(toHex(v.dstu.bytes("N")), hexOf(p.n));
             // There are ten standard curves, so 11 is the first number past the end and must be
             // refused.
             EXPECT_EQ(DSTU_ERR_BAD_ARG, Kvo_DSTUGetStdCurve(11, &p));
         }},
        {"DSTUCreateCtx",
         [](const Vectors&) {
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_DSTUCreateCtx(&h, nullptr));
             EXPECT_NE(0u, h);
             // A signature context: key-agreement calls refuse it.
             __Kvo_CDSTUBigNum d{};
             // Create functions for both kinds of context have the same prototype, so a non-zero
             // handle does not prove which one was made. The refusal by a key-agreement call does.
             EXPECT_EQ(DSTU_ERR_BAD_HANDLE, Kvo_DSTUDHGetPrivateKey(h, &d));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUSetParams",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(false, false);
             // The base point comes back as separate x and y, the signature form. Parameters sent
             // to the other kind of context would have been refused or returned as octets.
             EXPECT_EQ(expectedBase(false), basePoint(h, false));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUSetPrivateKey",
         [](const Vectors& v) {
             // Checked against the example's public key: d fits, another number does not; what it
             // signs verifies under the public key alone.
             const CSPHandle h = dstuCtx(false, true);
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("H"));
             __Kvo_CDSTUBigNum sig{};
             // A DSTU 4145 signature includes a fresh random number, so two signatures of one hash
             // differ. The result is therefore verified and not compared with the vector.
             EXPECT_EQ(CSP_OK, Kvo_DSTUSignHash(h, &hash, &sig));
             const CSPHandle check = verifier();
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyHashSign(check, &hash, &sig));
             __Kvo_CDSTUBigNum other = number(v.dstu.bytes("D"));
             // Flips the lowest bit of d, since numbers are stored most significant byte first and
             // the last byte is the smallest. The result has the right length but belongs to
             // another public key.
             other.value[other.length - 1] ^= 1;
             // Any error code will do: the row asks that the mismatch with the public key be
             // noticed, not how it is reported.
             EXPECT_NE(CSP_OK, Kvo_DSTUSetPrivateKey(check, &other, 1));
             Kvo_DSTUDestroyCtx(check);
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUGetPublicKey",
         [](const Vectors&) {
             const CSPHandle h = verifier();
             // The context was given this key explicitly, so the row tests that it is returned
             // unchanged and in x, y form.
             EXPECT_EQ(signatureKeyHex(), publicKey(h, false));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUGetPrivateKey",
         [](const Vectors& v) {
             const CSPHandle h = dstuCtx(false, true);
             __Kvo_CDSTUBigNum d{};
             EXPECT_EQ(CSP_OK, Kvo_DSTUGetPrivateKey(h, &d));
             // Compared with leading bytes and length as in the vector, so the provider must
             // return d at the same width as it was given.
             EXPECT_EQ(toHex(v.dstu.bytes("D")), hexOf(d));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUGetParams",
         [](const Vectors& v) {
             const CSPHandle h = dstuCtx(false, false);
             __Kvo_CDSTUDomainParams p{};
             // The final 0 asks for the uncompressed form. The curve constants checked here are
             // the same in either form; the base point has its own check in the DSTUSetParams row.
             EXPECT_EQ(CSP_OK, Kvo_DSTUGetParams(h, &p, 0));
             EXPECT_EQ(163u, le32(p.m));
             EXPECT_EQ(toHex(v.dstu.bytes("B")), hexOf(p.b));
             EXPECT_EQ(toHex(v.dstu.bytes("N")), hexOf(p.n));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUSetPublicKey",
         [](const Vectors& v) {
             const CSPHandle h = verifier();
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("H"));
             const __Kvo_CDSTUBigNum sig = number(v.dstu.bytes("Signature"));
             // A fixed signature from the worked example is used, not one made by the provider, so
             // a wrong public key cannot be hidden by a matching error in signing.
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUVerifyHashSign",
         [](const Vectors& v) {
             const CSPHandle h = verifier();
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("H"));
             __Kvo_CDSTUBigNum sig = number(v.dstu.bytes("Signature"));
             // The unchanged signature is accepted first. Otherwise a context that refuses
             // everything would also pass the negative check that follows.
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
             sig.value[sig.length - 1] ^= 1; // r changed in its last bit
             EXPECT_EQ(DSTU_ERR_BAD_SIGNATURE, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUSignHash",
         [](const Vectors& v) {
             const CSPHandle signer = dstuCtx(false, true);
             const CSPHandle h = verifier();
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("H"));
             __Kvo_CDSTUBigNum sig{};
             EXPECT_EQ(CSP_OK, Kvo_DSTUSignHash(signer, &hash, &sig));
             // The order n of this curve has 163 bits, rounded up to 168. A signature holds two
             // such numbers, 336 bits in all, which makes 42 bytes.
             EXPECT_EQ(42, sig.length);
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
             Kvo_DSTUDestroyCtx(h);
             Kvo_DSTUDestroyCtx(signer);
         }},
        {"DSTUSignData",
         [](const Vectors& v) {
             // Signing data signs its hash under the default S-block, the bytes reversed.
             const CSPHandle signer = dstuCtx(false, true);
             const CSPHandle h = verifier();
             const Bytes data = v.dstu.bytes("Data");
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("DataHashNumber"));
             __Kvo_CDSTUBigNum sig{};
             // The null start value leaves the hash to begin from its default, which is what the
             // DataHashNumber vector assumes. It also assumes the provider's default S-block, so
             // the restore after each row matters here.
             EXPECT_EQ(CSP_OK, Kvo_DSTUSignData(signer, data.data(), static_cast<uint32_t>(data.size()),
                                                nullptr, &sig));
             // Signs through the data function and verifies through the hash function, so a fault
             // in the hashing step of SignData cannot cancel out against the same fault in
             // VerifyDataSign.
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
             Kvo_DSTUDestroyCtx(h);
             Kvo_DSTUDestroyCtx(signer);
         }},
        {"DSTUVerifyDataSign",
         [](const Vectors& v) {
             const CSPHandle signer = dstuCtx(false, true);
             const CSPHandle h = verifier();
             Bytes data = v.dstu.bytes("Data");
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("DataHashNumber"));
             __Kvo_CDSTUBigNum sig{};
             // The reverse of the previous row: the hash is signed directly and the data function
             // verifies it, so VerifyDataSign has to compute the same hash number on its own.
             EXPECT_EQ(CSP_OK, Kvo_DSTUSignHash(signer, &hash, &sig));
             const auto n = static_cast<uint32_t>(data.size());
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyDataSign(h, data.data(), n, nullptr, &sig));
             // One changed bit in the data gives another hash, so the signature accepted a moment
             // ago must now be rejected. The length n is still valid because the size does not
             // change.
             data[0] ^= 0x80;
             EXPECT_EQ(DSTU_ERR_BAD_SIGNATURE, Kvo_DSTUVerifyDataSign(h, data.data(), n, nullptr, &sig));
             Kvo_DSTUDestroyCtx(h);
             Kvo_DSTUDestroyCtx(signer);
         }},
        {"DSTUGenerateKeys",
         [](const Vectors& v) {
             const CSPHandle h = dstuCtx(false, true);
             // The context already holds the example's pair, so the comparison below shows that it
             // was replaced and not merely that some key exists.
             EXPECT_EQ(CSP_OK, Kvo_DSTUGenerateKeys(h));
             EXPECT_NE(signatureKeyHex(), publicKey(h, false));
             const __Kvo_CDSTUBigNum hash = number(v.dstu.bytes("H"));
             __Kvo_CDSTUBigNum sig{};
             EXPECT_EQ(CSP_OK, Kvo_DSTUSignHash(h, &hash, &sig));
             // Signing and verifying on one context succeeds only if the new private and public
             // keys belong together, which the changed public key alone would not show.
             EXPECT_EQ(CSP_OK, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUGenerateBasePoint",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(false, false);
             EXPECT_EQ(CSP_OK, Kvo_DSTUGenerateBasePoint(h));
             // The new point is random, so the row can just check that it is no longer the one
             // dstuCtx set.
             EXPECT_NE(expectedBase(false), basePoint(h, false));
             Kvo_DSTUDestroyCtx(h);
         }},
        {"DSTUReverseByteOrder",
         [](const Vectors&) {
             uint8_t b[5] = {1, 2, 3, 4, 5};
             // Five bytes, an odd count, so the middle one has to stay in place while the pairs
             // around it change places.
             Kvo_DSTUReverseByteOrder(b, sizeof b);
             EXPECT_EQ("0504030201", toHex(b, sizeof b));
         }},
        {"DSTUDestroyCtx",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(false, true);
             EXPECT_EQ(CSP_OK, Kvo_DSTUDestroyCtx(h));
             __Kvo_CDSTUBigNum d{};
             // The DSTU functions report a dead handle as DSTU_ERR_BAD_HANDLE, while the cipher,
             // MAC, hash and generator functions answer CSP_ERR_ZERO_HANDLE. Callers that test for
             // a particular code must keep the two apart.
             EXPECT_EQ(DSTU_ERR_BAD_HANDLE, Kvo_DSTUGetPrivateKey(h, &d));
         }},

        // DSTU 4145 key-agreement contexts: the public key is d P, the signature key's negation.
        {"DSTUDHCreateCtx",
         [](const Vectors&) {
             CSPHandle h = 0;
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHCreateCtx(&h, nullptr));
             EXPECT_NE(0u, h);
             __Kvo_CDSTUBigNum d{};
             EXPECT_EQ(DSTU_ERR_BAD_HANDLE, Kvo_DSTUGetPrivateKey(h, &d)); // not a signature context
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHSetParams",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(true, false);
             // The expected text starts with 04 and has an empty y, the octet form that tells a
             // key-agreement context from a signature one.
             EXPECT_EQ(expectedBase(true), basePoint(h, true));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHSetPrivateKey",
         [](const Vectors& v) {
             // Checked against the example's public key d P: d fits, another number does not.
             const CSPHandle h = dstuCtx(true, false);
             const __Kvo_CDSTUPoint q = agreementKey();
             // As for signatures, the public key goes in first so that the check of d has
             // something to compare with.
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHSetPublicKey(h, &q, 1));
             __Kvo_CDSTUBigNum d = number(v.dstu.bytes("D"));
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHSetPrivateKey(h, &d, 1));
             d.value[d.length - 1] ^= 1;
             // The context holds a matching pair by now, and a wrong d must still be refused: the
             // check runs against the public key on every call that asks for it.
             EXPECT_NE(CSP_OK, Kvo_DSTUDHSetPrivateKey(h, &d, 1));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGenerateKeysDebug",
         [](const Vectors& v) {
             const CSPHandle h = dstuCtx(true, false);
             const __Kvo_CDSTUBigNum d = number(v.dstu.bytes("D"));
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGenerateKeysDebug(h, &d));
             // The public key was never passed in, so a match shows that the call computed d P
             // from the given number.
             EXPECT_EQ(agreementKeyHex(), publicKey(h, true));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGetPublicKey",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(true, true);
             // Expecting d P and not its negative guards against a call wired to the signature
             // function, whose key has the same x and another y.
             EXPECT_EQ(agreementKeyHex(), publicKey(h, true));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGetPrivateKey",
         [](const Vectors& v) {
             const CSPHandle h = dstuCtx(true, true);
             __Kvo_CDSTUBigNum d{};
             // The number was stored by GenerateKeysDebug, so this also shows that the call keeps
             // d and does not just derive the public key from it.
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGetPrivateKey(h, &d));
             EXPECT_EQ(toHex(v.dstu.bytes("D")), hexOf(d));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGetParams",
         [](const Vectors& v) {
             const CSPHandle h = dstuCtx(true, false);
             __Kvo_CDSTUDomainParams p{};
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGetParams(h, &p, 0));
             EXPECT_EQ(163u, le32(p.m));
             EXPECT_EQ(toHex(v.dstu.bytes("B")), hexOf(p.b));
             EXPECT_EQ(toHex(v.dstu.bytes("N")), hexOf(p.n));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHSetPublicKey",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(true, false);
             const __Kvo_CDSTUPoint q = agreementKey();
             // No private key is present, so the key read back below can only be the one set here
             // and not one computed from d.
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHSetPublicKey(h, &q, 1));
             EXPECT_EQ(agreementKeyHex(), publicKey(h, true));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGenerateKeys",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(true, true);
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGenerateKeys(h));
             // Starts from the known pair and checks that the public key has changed, as no fixed
             // answer exists for a random one.
             EXPECT_NE(agreementKeyHex(), publicKey(h, true));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGenerateBasePoint",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(true, false);
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGenerateBasePoint(h));
             // The agreement form of the expected text must be used here. With the signature form
             // the two strings would differ in shape and the check would pass even if nothing had
             // changed.
             EXPECT_NE(expectedBase(true), basePoint(h, true));
             Kvo_DSTUDHDestroyCtx(h);
         }},
        {"DSTUDHGetSharedKey",
         [](const Vectors&) {
             // One side has the example's key and the other a random one, both on the same curve
             // and base point. Two sides with the same key would agree without showing that the
             // peer's key is used.
             const CSPHandle a = dstuCtx(true, true);
             const CSPHandle b = dstuCtx(true, false);
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGenerateKeys(b));
             __Kvo_CDSTUPoint qa{};
             __Kvo_CDSTUPoint qb{};
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGetPublicKey(a, &qa, 0));
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGetPublicKey(b, &qb, 0));
             uint8_t ka[32] = {};
             uint8_t kb[32] = {};
             // Each side combines its own private key with the other's public key, and both arrive
             // at the same point, the product of the two private numbers and P. The check flag of
             // 1 has the peer's point examined first.
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGetSharedKey(a, &qb, 1, ka));
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHGetSharedKey(b, &qa, 1, kb));
             EXPECT_EQ(toHex(ka, 32), toHex(kb, 32));
             // Equality alone would also hold for two buffers that were never written, so one is
             // compared with zeros as well.
             EXPECT_NE(std::string(64, '0'), toHex(ka, 32));
             Kvo_DSTUDHDestroyCtx(b);
             Kvo_DSTUDHDestroyCtx(a);
         }},
        {"DSTUDHDestroyCtx",
         [](const Vectors&) {
             const CSPHandle h = dstuCtx(true, true);
             EXPECT_EQ(CSP_OK, Kvo_DSTUDHDestroyCtx(h));
             __Kvo_CDSTUBigNum d{};
             // Asks through the key-agreement getter, so the refusal is due to the destroyed
             // context and not to a handle of the wrong kind.
             EXPECT_EQ(DSTU_ERR_BAD_HANDLE, Kvo_DSTUDHGetPrivateKey(h, &d));
         }},
    };
}

} // namespace

// One row per forwarder, named after the provider function it must reach.
TEST(ForwarderAnswers, EachForwarderGivesItsFunctionsAnswers)
{
    const Vectors& v = vectors();
    // Looks for one field from each group before any row runs. A group missing from the file
    // leaves its case empty, and the test stops here with one clear failure and not with many
    // wrong answers.
    ASSERT_TRUE(v.cipher.has("Ecb") && v.mac.has("Mac") && v.hash.has("Hash") && v.dstu.has("Signature"));
    // The default S-block is changed by one row: it is put back whatever the rows do.
    uint8_t defaultSblock[128];
    // Copies the bytes rather than keeping the pointer, since a row may change the set behind it.
    // The provider is called directly, so the backup does not depend on the forwarders being
    // tested.
    std::memcpy(defaultSblock, CSPGetDefaultSblock(), sizeof defaultSblock);
    const auto table = rows();
    // 3 start-up rows, 15 for the cipher, 9 for the MAC, 8 for the hash, 5 for the generator, 16
    // for signatures and 12 for key agreement make 68, the same as the 40 and 28 KVO_FORWARD
    // entries in the two source files.
    EXPECT_EQ(68u, table.size());
    for (const Row& row : table) {
        // Adds the row's name to any failure reported until the end of this pass of the loop,
        // including failures inside the shared helpers.
        SCOPED_TRACE(row.name);
        row.check(v);
        // Restores through the provider's own function and not its forwarder, so a wrongly wired
        // Kvo_CSPSetDefaultSblock fails its own row and does not upset the later ones that count
        // on the default set.
        CSPSetDefaultSblock(defaultSblock);
    }
}
