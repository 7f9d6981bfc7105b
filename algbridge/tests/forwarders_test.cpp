// Every forwarder is exported under its three names at one address and reaches the provider
// function it names: called with the same arguments, both give the same result.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <algprov/csp_init.h>
#include <algprov/csp_random.h>
#include <algprov/dstu4145.h>
#include <algprov/g28147.h>
#include <algprov/g3411.h>

// Compares calls made through the bridge with the same calls made straight into the provider.
// rows() builds a table that pairs the two calls for each forwarder and lists the addresses of its
// three names. One test reads only the addresses. Another runs both calls of each row, bridge
// first, on separate fresh Scratch objects and compares the return values and the bytes left
// behind. The last test leaves the table and passes live contexts back and forth between the two
// sides, from creation to destruction.
#define KVO_DECLARE_ALIASES(name)                                                                            \
    extern "C" decltype(Kvo_##name) _Kvo_##name;                                                             \
    extern "C" decltype(Kvo_##name) API_##name;

// Each line declares the two extra names with the exact type of the Kvo_ function, taken by
// decltype, so a signature change in the bridge header carries over without an edit here. C
// linkage keeps the names unmangled, and because rows() takes their addresses, a name that is not
// exported stops the link instead of failing a test. The macro supplies its own semicolons, so the
// lines carry none. A new forwarder needs a line here and a row in rows().
KVO_DECLARE_ALIASES(DSTUGetStdCurve)
KVO_DECLARE_ALIASES(DSTUCreateCtx)
KVO_DECLARE_ALIASES(DSTUDestroyCtx)
KVO_DECLARE_ALIASES(DSTUSetParams)
KVO_DECLARE_ALIASES(DSTUGenerateKeys)
KVO_DECLARE_ALIASES(DSTUGenerateBasePoint)
KVO_DECLARE_ALIASES(DSTUSetPublicKey)
KVO_DECLARE_ALIASES(DSTUSetPrivateKey)
KVO_DECLARE_ALIASES(DSTUGetPublicKey)
KVO_DECLARE_ALIASES(DSTUGetPrivateKey)
KVO_DECLARE_ALIASES(DSTUGetParams)
KVO_DECLARE_ALIASES(DSTUSignHash)
KVO_DECLARE_ALIASES(DSTUVerifyHashSign)
KVO_DECLARE_ALIASES(DSTUSignData)
KVO_DECLARE_ALIASES(DSTUVerifyDataSign)
KVO_DECLARE_ALIASES(DSTUReverseByteOrder)
KVO_DECLARE_ALIASES(DSTUDHCreateCtx)
KVO_DECLARE_ALIASES(DSTUDHDestroyCtx)
KVO_DECLARE_ALIASES(DSTUDHSetParams)
KVO_DECLARE_ALIASES(DSTUDHGenerateKeys)
KVO_DECLARE_ALIASES(DSTUDHGenerateKeysDebug)
KVO_DECLARE_ALIASES(DSTUDHGenerateBasePoint)
KVO_DECLARE_ALIASES(DSTUDHSetPublicKey)
KVO_DECLARE_ALIASES(DSTUDHSetPrivateKey)
KVO_DECLARE_ALIASES(DSTUDHGetPublicKey)
KVO_DECLARE_ALIASES(DSTUDHGetPrivateKey)
KVO_DECLARE_ALIASES(DSTUDHGetParams)
KVO_DECLARE_ALIASES(DSTUDHGetSharedKey)
KVO_DECLARE_ALIASES(CSPInitialize)
KVO_DECLARE_ALIASES(DSTUCSPInitialize)
KVO_DECLARE_ALIASES(CSPSetDefaultSblock)
KVO_DECLARE_ALIASES(CSPG28147CreateCtx)
KVO_DECLARE_ALIASES(CSPG28147DuplicateCtx)
KVO_DECLARE_ALIASES(CSPG28147DestroyCtx)
KVO_DECLARE_ALIASES(CSPG28147SetMode)
KVO_DECLARE_ALIASES(CSPG28147SetSync)
KVO_DECLARE_ALIASES(CSPG28147SetKey)
KVO_DECLARE_ALIASES(CSPG28147SetSblock)
KVO_DECLARE_ALIASES(CSPG28147GenerateKey)
KVO_DECLARE_ALIASES(CSPG28147ProcessData)
KVO_DECLARE_ALIASES(CSPG28147Begin)
KVO_DECLARE_ALIASES(CSPG28147GetImit)
KVO_DECLARE_ALIASES(CSPG28147SetImit)
KVO_DECLARE_ALIASES(CSPG28147GetKey)
KVO_DECLARE_ALIASES(CSPG28147GetSync)
KVO_DECLARE_ALIASES(CSPG28147GetGamma)
KVO_DECLARE_ALIASES(CSPRandomCreateCtx)
KVO_DECLARE_ALIASES(CSPRandomDuplicateCtx)
KVO_DECLARE_ALIASES(CSPRandomDestroyCtx)
KVO_DECLARE_ALIASES(CSPRandomGenerateBuffer)
KVO_DECLARE_ALIASES(CSPRandomUpdateSeed)
KVO_DECLARE_ALIASES(CSPImitCreateCtx)
KVO_DECLARE_ALIASES(CSPImitDuplicateCtx)
KVO_DECLARE_ALIASES(CSPImitDestroyCtx)
KVO_DECLARE_ALIASES(CSPImitBegin)
KVO_DECLARE_ALIASES(CSPImitUpdate)
KVO_DECLARE_ALIASES(CSPImitFinal)
KVO_DECLARE_ALIASES(CSPImitGet)
KVO_DECLARE_ALIASES(CSPImitSetImit)
KVO_DECLARE_ALIASES(CSPImitSetKey)
KVO_DECLARE_ALIASES(CSPG3411CreateCtx)
KVO_DECLARE_ALIASES(CSPG3411DuplicateCtx)
KVO_DECLARE_ALIASES(CSPG3411DestroyCtx)
KVO_DECLARE_ALIASES(CSPG3411Begin)
KVO_DECLARE_ALIASES(CSPG3411Update)
KVO_DECLARE_ALIASES(CSPG3411Final)
KVO_DECLARE_ALIASES(CSPG3411GetHesh)
KVO_DECLARE_ALIASES(CSPG3411SetHesh)

namespace {

// Arguments for a call that must not change anything: a zero handle (or, for creation,
// a buffer the test destroys again) and buffers large enough for every record.
struct Scratch
{
    // Zero until a create or duplicate row passes its address to a call. Rows that act on a
    // context do not read this field; they pass a literal 0 instead.
    CSPHandle handle = 0;
    // Handed over by address in the rows that fetch a value together with its size, so a call is
    // free to change it. Each side starts again from 8 because each gets its own Scratch.
    uint32_t length = 8;
    // Filled by the DSTUGetStdCurve row and passed as an argument by the SetParams and GetParams
    // rows. It is compared between the two sides after each row, along with bytes.
    __Kvo_CDSTUDomainParams params{};
    __Kvo_CDSTUPoint point{};
    // Signing and verifying rows pass this one object for more than one argument, so the hash and
    // the signature share storage there. That is enough for a comparison of results; the last test
    // uses separate objects for a real signature.
    __Kvo_CDSTUBigNum num{};
    // Serves as key, data and output buffer alike. The largest explicit copy into it is the 128
    // bytes of the default S-block row. It starts zeroed on both sides, so any difference after a
    // row comes from the calls.
    uint8_t bytes[256] = {};
};

// One forwarder with its two equivalent calls. The functions have many different signatures, so
// each is wrapped in a lambda that supplies the arguments and widens the result to long;
// std::function then lets them all sit in one table. Both lambdas of a row must pass the same
// arguments, or the comparison says nothing about the forwarder.
struct Row
{
    // The exported name without its prefix, used to label failures. It is a string literal, so the
    // pointer stays valid for as long as the program runs.
    const char* name;
    std::function<long(Scratch&)> viaBridge;
    // Calls the provider without the bridge. The provider function has the same name as the row,
    // except in the DSTUCSPInitialize row, where the forwarder's counterpart is DSTUInitialize.
    std::function<long(Scratch&)> direct;
    // Addresses in the order Kvo_, _Kvo_, API_. The address test indexes them as 0, 1 and 2 and
    // takes entry 0 as the reference.
    std::vector<const void*> addresses;
};

// Turns a pointer to a function of any signature into one common pointer type, so that the three
// names can be stored in a vector and compared. F is deduced from the argument at each use.
template <typename F> const void* addr(F* f)
{
    // A plain conversion or static_cast from a function pointer to void pointer does not compile.
    // The language leaves this reinterpret_cast to the implementation, and platforms that look up
    // symbols at run time, such as POSIX and Windows, support it.
    return reinterpret_cast<const void*>(f);
}

// Lets functions that return nothing fit the long-returning signature of Row. The constant 0 makes
// the return values of both sides equal by construction, so for these rows the comparison rests on
// the bytes in Scratch.
long voidCall(const std::function<void()>& f)
{
    f();
    return 0;
}

// Builds the whole table anew on each call and returns it by value. Nothing in it runs here: the
// lambdas capture nothing and work only on the Scratch given to them later. Most rows use handle
// 0, which lets them run in any number without a context to set up. The address test fixes the row
// count at 68.
std::vector<Row> rows()
{
    // The rows pass through an initializer list, whose elements are copied into the vector.
    // Everything a Row holds must therefore be copyable, which rules out lambdas that capture
    // move-only objects.
    return {
        {"DSTUGetStdCurve",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUGetStdCurve(1, &scratch.params)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUGetStdCurve(1, &scratch.params)); },
         {addr(&Kvo_DSTUGetStdCurve), addr(&_Kvo_DSTUGetStdCurve), addr(&API_DSTUGetStdCurve)}},
        {"DSTUCreateCtx",
         [](Scratch& scratch) {
             // The result is saved before the context is destroyed, so the row reports what
             // creation returned and not what destruction did.
             const long r = Kvo_DSTUCreateCtx(&scratch.handle, nullptr);
             // Both lambdas of this row clean up with the provider's own function, which leaves
             // the create call as the only difference between them. It also means that a handle
             // made by the forwarder is released by the provider.
             DSTUDestroyCtx(scratch.handle);
             return r;
         },
         [](Scratch& scratch) {
             const long r = DSTUCreateCtx(&scratch.handle, nullptr);
             DSTUDestroyCtx(scratch.handle);
             return r;
         },
         {addr(&Kvo_DSTUCreateCtx), addr(&_Kvo_DSTUCreateCtx), addr(&API_DSTUCreateCtx)}},
        {"DSTUDestroyCtx",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUDestroyCtx(0)); },
         [](Scratch&) { return static_cast<long>(DSTUDestroyCtx(0)); },
         {addr(&Kvo_DSTUDestroyCtx), addr(&_Kvo_DSTUDestroyCtx), addr(&API_DSTUDestroyCtx)}},
        {"DSTUSetParams",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUSetParams(0, &scratch.params, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUSetParams(0, &scratch.params, 1)); },
         {addr(&Kvo_DSTUSetParams), addr(&_Kvo_DSTUSetParams), addr(&API_DSTUSetParams)}},
        {"DSTUGenerateKeys",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUGenerateKeys(0)); },
         [](Scratch&) { return static_cast<long>(DSTUGenerateKeys(0)); },
         {addr(&Kvo_DSTUGenerateKeys), addr(&_Kvo_DSTUGenerateKeys), addr(&API_DSTUGenerateKeys)}},
        {"DSTUGenerateBasePoint",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUGenerateBasePoint(0)); },
         [](Scratch&) { return static_cast<long>(DSTUGenerateBasePoint(0)); },
         {addr(&Kvo_DSTUGenerateBasePoint), addr(&_Kvo_DSTUGenerateBasePoint),
          addr(&API_DSTUGenerateBasePoint)}},
        {"DSTUSetPublicKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUSetPublicKey(0, &scratch.point, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUSetPublicKey(0, &scratch.point, 1)); },
         {addr(&Kvo_DSTUSetPublicKey), addr(&_Kvo_DSTUSetPublicKey), addr(&API_DSTUSetPublicKey)}},
        {"DSTUSetPrivateKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUSetPrivateKey(0, &scratch.num, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUSetPrivateKey(0, &scratch.num, 1)); },
         {addr(&Kvo_DSTUSetPrivateKey), addr(&_Kvo_DSTUSetPrivateKey), addr(&API_DSTUSetPrivateKey)}},
        {"DSTUGetPublicKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUGetPublicKey(0, &scratch.point, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUGetPublicKey(0, &scratch.point, 1)); },
         {addr(&Kvo_DSTUGetPublicKey), addr(&_Kvo_DSTUGetPublicKey), addr(&API_DSTUGetPublicKey)}},
        {"DSTUGetPrivateKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUGetPrivateKey(0, &scratch.num)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUGetPrivateKey(0, &scratch.num)); },
         {addr(&Kvo_DSTUGetPrivateKey), addr(&_Kvo_DSTUGetPrivateKey), addr(&API_DSTUGetPrivateKey)}},
        {"DSTUGetParams",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUGetParams(0, &scratch.params, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUGetParams(0, &scratch.params, 1)); },
         {addr(&Kvo_DSTUGetParams), addr(&_Kvo_DSTUGetParams), addr(&API_DSTUGetParams)}},
        {"DSTUSignHash",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUSignHash(0, &scratch.num, &scratch.num)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUSignHash(0, &scratch.num, &scratch.num)); },
         {addr(&Kvo_DSTUSignHash), addr(&_Kvo_DSTUSignHash), addr(&API_DSTUSignHash)}},
        {"DSTUVerifyHashSign",
         [](Scratch& scratch) {
             // Hash and signature are the same zero-initialised object and the handle is 0, so the
             // row compares how the two sides answer such a call, not a successful verification.
             // Verification of a real signature is in the last test.
             return static_cast<long>(Kvo_DSTUVerifyHashSign(0, &scratch.num, &scratch.num));
         },
         [](Scratch& scratch) {
             return static_cast<long>(DSTUVerifyHashSign(0, &scratch.num, &scratch.num));
         },
         {addr(&Kvo_DSTUVerifyHashSign), addr(&_Kvo_DSTUVerifyHashSign), addr(&API_DSTUVerifyHashSign)}},
        {"DSTUSignData",
         [](Scratch& scratch) {
             // The 8 is the number of bytes taken from the 256-byte scratch buffer. The bridge and
             // direct lambdas must keep the same length, since both the result and the buffer are
             // compared.
             return static_cast<long>(Kvo_DSTUSignData(0, scratch.bytes, 8, &scratch.num, &scratch.num));
         },
         [](Scratch& scratch) {
             return static_cast<long>(DSTUSignData(0, scratch.bytes, 8, &scratch.num, &scratch.num));
         },
         {addr(&Kvo_DSTUSignData), addr(&_Kvo_DSTUSignData), addr(&API_DSTUSignData)}},
        {"DSTUVerifyDataSign",
         [](Scratch& scratch) {
             return static_cast<long>(
                 Kvo_DSTUVerifyDataSign(0, scratch.bytes, 8, &scratch.num, &scratch.num));
         },
         [](Scratch& scratch) {
             return static_cast<long>(DSTUVerifyDataSign(0, scratch.bytes, 8, &scratch.num, &scratch.num));
         },
         {addr(&Kvo_DSTUVerifyDataSign), addr(&_Kvo_DSTUVerifyDataSign), addr(&API_DSTUVerifyDataSign)}},
        {"DSTUReverseByteOrder",
         [](Scratch& scratch) { return voidCall([&] { Kvo_DSTUReverseByteOrder(scratch.bytes, 8); }); },
         [](Scratch& scratch) { return voidCall([&] { DSTUReverseByteOrder(scratch.bytes, 8); }); },
         {addr(&Kvo_DSTUReverseByteOrder), addr(&_Kvo_DSTUReverseByteOrder),
          addr(&API_DSTUReverseByteOrder)}},
        {"DSTUDHCreateCtx",
         [](Scratch& scratch) {
             // Same pattern as the DSTUCreateCtx row, but the context has to go to the DSTUDH
             // destroy function, the counterpart of the call that made it.
             const long r = Kvo_DSTUDHCreateCtx(&scratch.handle, nullptr);
             DSTUDHDestroyCtx(scratch.handle);
             return r;
         },
         [](Scratch& scratch) {
             const long r = DSTUDHCreateCtx(&scratch.handle, nullptr);
             DSTUDHDestroyCtx(scratch.handle);
             return r;
         },
         {addr(&Kvo_DSTUDHCreateCtx), addr(&_Kvo_DSTUDHCreateCtx), addr(&API_DSTUDHCreateCtx)}},
        {"DSTUDHDestroyCtx",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUDHDestroyCtx(0)); },
         [](Scratch&) { return static_cast<long>(DSTUDHDestroyCtx(0)); },
         {addr(&Kvo_DSTUDHDestroyCtx), addr(&_Kvo_DSTUDHDestroyCtx), addr(&API_DSTUDHDestroyCtx)}},
        {"DSTUDHSetParams",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHSetParams(0, &scratch.params, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHSetParams(0, &scratch.params, 1)); },
         {addr(&Kvo_DSTUDHSetParams), addr(&_Kvo_DSTUDHSetParams), addr(&API_DSTUDHSetParams)}},
        {"DSTUDHGenerateKeys",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUDHGenerateKeys(0)); },
         [](Scratch&) { return static_cast<long>(DSTUDHGenerateKeys(0)); },
         {addr(&Kvo_DSTUDHGenerateKeys), addr(&_Kvo_DSTUDHGenerateKeys), addr(&API_DSTUDHGenerateKeys)}},
        {"DSTUDHGenerateKeysDebug",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHGenerateKeysDebug(0, &scratch.num)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHGenerateKeysDebug(0, &scratch.num)); },
         {addr(&Kvo_DSTUDHGenerateKeysDebug), addr(&_Kvo_DSTUDHGenerateKeysDebug),
          addr(&API_DSTUDHGenerateKeysDebug)}},
        {"DSTUDHGenerateBasePoint",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUDHGenerateBasePoint(0)); },
         [](Scratch&) { return static_cast<long>(DSTUDHGenerateBasePoint(0)); },
         {addr(&Kvo_DSTUDHGenerateBasePoint), addr(&_Kvo_DSTUDHGenerateBasePoint),
          addr(&API_DSTUDHGenerateBasePoint)}},
        {"DSTUDHSetPublicKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHSetPublicKey(0, &scratch.point, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHSetPublicKey(0, &scratch.point, 1)); },
         {addr(&Kvo_DSTUDHSetPublicKey), addr(&_Kvo_DSTUDHSetPublicKey), addr(&API_DSTUDHSetPublicKey)}},
        {"DSTUDHSetPrivateKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHSetPrivateKey(0, &scratch.num, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHSetPrivateKey(0, &scratch.num, 1)); },
         {addr(&Kvo_DSTUDHSetPrivateKey), addr(&_Kvo_DSTUDHSetPrivateKey), addr(&API_DSTUDHSetPrivateKey)}},
        {"DSTUDHGetPublicKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHGetPublicKey(0, &scratch.point, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHGetPublicKey(0, &scratch.point, 1)); },
         {addr(&Kvo_DSTUDHGetPublicKey), addr(&_Kvo_DSTUDHGetPublicKey), addr(&API_DSTUDHGetPublicKey)}},
        {"DSTUDHGetPrivateKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHGetPrivateKey(0, &scratch.num)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHGetPrivateKey(0, &scratch.num)); },
         {addr(&Kvo_DSTUDHGetPrivateKey), addr(&_Kvo_DSTUDHGetPrivateKey), addr(&API_DSTUDHGetPrivateKey)}},
        {"DSTUDHGetParams",
         [](Scratch& scratch) { return static_cast<long>(Kvo_DSTUDHGetParams(0, &scratch.params, 1)); },
         [](Scratch& scratch) { return static_cast<long>(DSTUDHGetParams(0, &scratch.params, 1)); },
         {addr(&Kvo_DSTUDHGetParams), addr(&_Kvo_DSTUDHGetParams), addr(&API_DSTUDHGetParams)}},
        {"DSTUDHGetSharedKey",
         [](Scratch& scratch) {
             // The last argument is the scratch buffer, so whatever the call leaves there is
             // compared between the two sides as well as the return value.
             return static_cast<long>(Kvo_DSTUDHGetSharedKey(0, &scratch.point, 1, scratch.bytes));
         },
         [](Scratch& scratch) {
             return static_cast<long>(DSTUDHGetSharedKey(0, &scratch.point, 1, scratch.bytes));
         },
         {addr(&Kvo_DSTUDHGetSharedKey), addr(&_Kvo_DSTUDHGetSharedKey), addr(&API_DSTUDHGetSharedKey)}},
        {"CSPInitialize",
         [](Scratch&) { return static_cast<long>(Kvo_CSPInitialize()); },
         [](Scratch&) { return static_cast<long>(CSPInitialize()); },
         {addr(&Kvo_CSPInitialize), addr(&_Kvo_CSPInitialize), addr(&API_CSPInitialize)}},
        {"DSTUCSPInitialize",
         [](Scratch&) { return static_cast<long>(Kvo_DSTUCSPInitialize()); },
         [](Scratch&) { return static_cast<long>(DSTUInitialize()); },
         {addr(&Kvo_DSTUCSPInitialize), addr(&_Kvo_DSTUCSPInitialize), addr(&API_DSTUCSPInitialize)}},
        {"CSPSetDefaultSblock",
         [](Scratch& scratch) {
             return voidCall([&] {
                 // The current default is copied out first so that the next call installs the same
                 // 128 bytes again and later rows and tests find the default as it was. Without
                 // the copy the setter would be given the zeroed scratch buffer.
                 std::memcpy(scratch.bytes, CSPGetDefaultSblock(), 128);
                 Kvo_CSPSetDefaultSblock(scratch.bytes);
             });
         },
         [](Scratch& scratch) {
             return voidCall([&] {
                 // This runs after the bridge lambda has set the default, so the copy shows what
                 // the forwarder left in place. The copy made by the bridge lambda was taken
                 // before that. If the forwarder had installed other bytes, the two buffers would
                 // differ and the byte comparison would fail.
                 std::memcpy(scratch.bytes, CSPGetDefaultSblock(), 128);
                 CSPSetDefaultSblock(scratch.bytes);
             });
         },
         {addr(&Kvo_CSPSetDefaultSblock), addr(&_Kvo_CSPSetDefaultSblock), addr(&API_CSPSetDefaultSblock)}},
        {"CSPG28147CreateCtx",
         [](Scratch& scratch) {
             // Null stands where other creating rows pass the address of scratch.handle. No handle
             // comes back to the row, so unlike the DSTUCreateCtx row it has nothing to destroy
             // and compares only the answer to this call.
             return static_cast<long>(Kvo_CSPG28147CreateCtx(nullptr, 8, scratch.bytes, scratch.bytes));
         },
         [](Scratch& scratch) {
             return static_cast<long>(CSPG28147CreateCtx(nullptr, 8, scratch.bytes, scratch.bytes));
         },
         {addr(&Kvo_CSPG28147CreateCtx), addr(&_Kvo_CSPG28147CreateCtx), addr(&API_CSPG28147CreateCtx)}},
        {"CSPG28147DuplicateCtx",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147DuplicateCtx(&scratch.handle, 0)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147DuplicateCtx(&scratch.handle, 0)); },
         {addr(&Kvo_CSPG28147DuplicateCtx), addr(&_Kvo_CSPG28147DuplicateCtx),
          addr(&API_CSPG28147DuplicateCtx)}},
        {"CSPG28147DestroyCtx",
         [](Scratch&) { return static_cast<long>(Kvo_CSPG28147DestroyCtx(0)); },
         [](Scratch&) { return static_cast<long>(CSPG28147DestroyCtx(0)); },
         {addr(&Kvo_CSPG28147DestroyCtx), addr(&_Kvo_CSPG28147DestroyCtx), addr(&API_CSPG28147DestroyCtx)}},
        {"CSPG28147SetMode",
         [](Scratch&) { return static_cast<long>(Kvo_CSPG28147SetMode(0, 8)); },
         [](Scratch&) { return static_cast<long>(CSPG28147SetMode(0, 8)); },
         {addr(&Kvo_CSPG28147SetMode), addr(&_Kvo_CSPG28147SetMode), addr(&API_CSPG28147SetMode)}},
        {"CSPG28147SetSync",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147SetSync(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147SetSync(0, scratch.bytes)); },
         {addr(&Kvo_CSPG28147SetSync), addr(&_Kvo_CSPG28147SetSync), addr(&API_CSPG28147SetSync)}},
        {"CSPG28147SetKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147SetKey(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147SetKey(0, scratch.bytes)); },
         {addr(&Kvo_CSPG28147SetKey), addr(&_Kvo_CSPG28147SetKey), addr(&API_CSPG28147SetKey)}},
        {"CSPG28147SetSblock",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147SetSblock(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147SetSblock(0, scratch.bytes)); },
         {addr(&Kvo_CSPG28147SetSblock), addr(&_Kvo_CSPG28147SetSblock), addr(&API_CSPG28147SetSblock)}},
        {"CSPG28147GenerateKey",
         [](Scratch&) { return static_cast<long>(Kvo_CSPG28147GenerateKey(0)); },
         [](Scratch&) { return static_cast<long>(CSPG28147GenerateKey(0)); },
         {addr(&Kvo_CSPG28147GenerateKey), addr(&_Kvo_CSPG28147GenerateKey),
          addr(&API_CSPG28147GenerateKey)}},
        {"CSPG28147ProcessData",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147ProcessData(0, scratch.bytes, 8)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147ProcessData(0, scratch.bytes, 8)); },
         {addr(&Kvo_CSPG28147ProcessData), addr(&_Kvo_CSPG28147ProcessData),
          addr(&API_CSPG28147ProcessData)}},
        {"CSPG28147Begin",
         [](Scratch&) { return static_cast<long>(Kvo_CSPG28147Begin(0)); },
         [](Scratch&) { return static_cast<long>(CSPG28147Begin(0)); },
         {addr(&Kvo_CSPG28147Begin), addr(&_Kvo_CSPG28147Begin), addr(&API_CSPG28147Begin)}},
        {"CSPG28147GetImit",
         [](Scratch& scratch) {
             // The length goes in by address and may be changed by the call. The direct lambda is
             // run with another Scratch, so it too starts from 8 and not from what this call left.
             return static_cast<long>(Kvo_CSPG28147GetImit(0, scratch.bytes, &scratch.length));
         },
         [](Scratch& scratch) {
             return static_cast<long>(CSPG28147GetImit(0, scratch.bytes, &scratch.length));
         },
         {addr(&Kvo_CSPG28147GetImit), addr(&_Kvo_CSPG28147GetImit), addr(&API_CSPG28147GetImit)}},
        {"CSPG28147SetImit",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147SetImit(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147SetImit(0, scratch.bytes)); },
         {addr(&Kvo_CSPG28147SetImit), addr(&_Kvo_CSPG28147SetImit), addr(&API_CSPG28147SetImit)}},
        {"CSPG28147GetKey",
         [](Scratch& scratch) {
             return static_cast<long>(Kvo_CSPG28147GetKey(0, scratch.bytes, &scratch.length));
         },
         [](Scratch& scratch) {
             return static_cast<long>(CSPG28147GetKey(0, scratch.bytes, &scratch.length));
         },
         {addr(&Kvo_CSPG28147GetKey), addr(&_Kvo_CSPG28147GetKey), addr(&API_CSPG28147GetKey)}},
        {"CSPG28147GetSync",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147GetSync(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147GetSync(0, scratch.bytes)); },
         {addr(&Kvo_CSPG28147GetSync), addr(&_Kvo_CSPG28147GetSync), addr(&API_CSPG28147GetSync)}},
        {"CSPG28147GetGamma",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG28147GetGamma(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG28147GetGamma(0, scratch.bytes)); },
         {addr(&Kvo_CSPG28147GetGamma), addr(&_Kvo_CSPG28147GetGamma), addr(&API_CSPG28147GetGamma)}},
        {"CSPRandomCreateCtx",
         [](Scratch&) { return static_cast<long>(Kvo_CSPRandomCreateCtx(nullptr)); },
         [](Scratch&) { return static_cast<long>(CSPRandomCreateCtx(nullptr)); },
         {addr(&Kvo_CSPRandomCreateCtx), addr(&_Kvo_CSPRandomCreateCtx), addr(&API_CSPRandomCreateCtx)}},
        {"CSPRandomDuplicateCtx",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPRandomDuplicateCtx(&scratch.handle, 0)); },
         [](Scratch& scratch) { return static_cast<long>(CSPRandomDuplicateCtx(&scratch.handle, 0)); },
         {addr(&Kvo_CSPRandomDuplicateCtx), addr(&_Kvo_CSPRandomDuplicateCtx),
          addr(&API_CSPRandomDuplicateCtx)}},
        {"CSPRandomDestroyCtx",
         [](Scratch&) { return static_cast<long>(Kvo_CSPRandomDestroyCtx(0)); },
         [](Scratch&) { return static_cast<long>(CSPRandomDestroyCtx(0)); },
         {addr(&Kvo_CSPRandomDestroyCtx), addr(&_Kvo_CSPRandomDestroyCtx), addr(&API_CSPRandomDestroyCtx)}},
        {"CSPRandomGenerateBuffer",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPRandomGenerateBuffer(0, scratch.bytes, 8)); },
         [](Scratch& scratch) { return static_cast<long>(CSPRandomGenerateBuffer(0, scratch.bytes, 8)); },
         {addr(&Kvo_CSPRandomGenerateBuffer), addr(&_Kvo_CSPRandomGenerateBuffer),
          addr(&API_CSPRandomGenerateBuffer)}},
        {"CSPRandomUpdateSeed",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPRandomUpdateSeed(0, scratch.bytes, 8)); },
         [](Scratch& scratch) { return static_cast<long>(CSPRandomUpdateSeed(0, scratch.bytes, 8)); },
         {addr(&Kvo_CSPRandomUpdateSeed), addr(&_Kvo_CSPRandomUpdateSeed), addr(&API_CSPRandomUpdateSeed)}},
        {"CSPImitCreateCtx",
         [](Scratch& scratch) {
             // Null in the first place again means that the row receives no context and needs no
             // cleanup. A context that is really created, used and destroyed through both sides
             // appears in the last test.
             return static_cast<long>(Kvo_CSPImitCreateCtx(nullptr, scratch.bytes, scratch.bytes));
         },
         [](Scratch& scratch) {
             return static_cast<long>(CSPImitCreateCtx(nullptr, scratch.bytes, scratch.bytes));
         },
         {addr(&Kvo_CSPImitCreateCtx), addr(&_Kvo_CSPImitCreateCtx), addr(&API_CSPImitCreateCtx)}},
        {"CSPImitDuplicateCtx",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPImitDuplicateCtx(&scratch.handle, 0)); },
         [](Scratch& scratch) { return static_cast<long>(CSPImitDuplicateCtx(&scratch.handle, 0)); },
         {addr(&Kvo_CSPImitDuplicateCtx), addr(&_Kvo_CSPImitDuplicateCtx), addr(&API_CSPImitDuplicateCtx)}},
        {"CSPImitDestroyCtx",
         [](Scratch&) { return static_cast<long>(Kvo_CSPImitDestroyCtx(0)); },
         [](Scratch&) { return static_cast<long>(CSPImitDestroyCtx(0)); },
         {addr(&Kvo_CSPImitDestroyCtx), addr(&_Kvo_CSPImitDestroyCtx), addr(&API_CSPImitDestroyCtx)}},
        {"CSPImitBegin",
         [](Scratch&) { return static_cast<long>(Kvo_CSPImitBegin(0)); },
         [](Scratch&) { return static_cast<long>(CSPImitBegin(0)); },
         {addr(&Kvo_CSPImitBegin), addr(&_Kvo_CSPImitBegin), addr(&API_CSPImitBegin)}},
        {"CSPImitUpdate",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPImitUpdate(0, scratch.bytes, 8)); },
         [](Scratch& scratch) { return static_cast<long>(CSPImitUpdate(0, scratch.bytes, 8)); },
         {addr(&Kvo_CSPImitUpdate), addr(&_Kvo_CSPImitUpdate), addr(&API_CSPImitUpdate)}},
        {"CSPImitFinal",
         [](Scratch& scratch) {
             return static_cast<long>(Kvo_CSPImitFinal(0, scratch.bytes, &scratch.length));
         },
         [](Scratch& scratch) { return static_cast<long>(CSPImitFinal(0, scratch.bytes, &scratch.length)); },
         {addr(&Kvo_CSPImitFinal), addr(&_Kvo_CSPImitFinal), addr(&API_CSPImitFinal)}},
        {"CSPImitGet",
         [](Scratch& scratch) {
             return static_cast<long>(Kvo_CSPImitGet(0, scratch.bytes, &scratch.length));
         },
         [](Scratch& scratch) { return static_cast<long>(CSPImitGet(0, scratch.bytes, &scratch.length)); },
         {addr(&Kvo_CSPImitGet), addr(&_Kvo_CSPImitGet), addr(&API_CSPImitGet)}},
        {"CSPImitSetImit",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPImitSetImit(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPImitSetImit(0, scratch.bytes)); },
         {addr(&Kvo_CSPImitSetImit), addr(&_Kvo_CSPImitSetImit), addr(&API_CSPImitSetImit)}},
        {"CSPImitSetKey",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPImitSetKey(0, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPImitSetKey(0, scratch.bytes)); },
         {addr(&Kvo_CSPImitSetKey), addr(&_Kvo_CSPImitSetKey), addr(&API_CSPImitSetKey)}},
        {"CSPG3411CreateCtx",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG3411CreateCtx(nullptr, scratch.bytes)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG3411CreateCtx(nullptr, scratch.bytes)); },
         {addr(&Kvo_CSPG3411CreateCtx), addr(&_Kvo_CSPG3411CreateCtx), addr(&API_CSPG3411CreateCtx)}},
        {"CSPG3411DuplicateCtx",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG3411DuplicateCtx(&scratch.handle, 0)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG3411DuplicateCtx(&scratch.handle, 0)); },
         {addr(&Kvo_CSPG3411DuplicateCtx), addr(&_Kvo_CSPG3411DuplicateCtx),
          addr(&API_CSPG3411DuplicateCtx)}},
        {"CSPG3411DestroyCtx",
         [](Scratch&) { return static_cast<long>(Kvo_CSPG3411DestroyCtx(0)); },
         [](Scratch&) { return static_cast<long>(CSPG3411DestroyCtx(0)); },
         {addr(&Kvo_CSPG3411DestroyCtx), addr(&_Kvo_CSPG3411DestroyCtx), addr(&API_CSPG3411DestroyCtx)}},
        {"CSPG3411Begin",
         [](Scratch&) { return static_cast<long>(Kvo_CSPG3411Begin(0)); },
         [](Scratch&) { return static_cast<long>(CSPG3411Begin(0)); },
         {addr(&Kvo_CSPG3411Begin), addr(&_Kvo_CSPG3411Begin), addr(&API_CSPG3411Begin)}},
        {"CSPG3411Update",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG3411Update(0, scratch.bytes, 8)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG3411Update(0, scratch.bytes, 8)); },
         {addr(&Kvo_CSPG3411Update), addr(&_Kvo_CSPG3411Update), addr(&API_CSPG3411Update)}},
        {"CSPG3411Final",
         [](Scratch& scratch) {
             // Handle 0 is used here too, so the row does not depend on an earlier CSPG3411Begin
             // or CSPG3411Update row having run. The same holds for the other rows that would
             // normally follow a start call.
             return static_cast<long>(Kvo_CSPG3411Final(0, scratch.bytes, &scratch.length));
         },
         [](Scratch& scratch) { return static_cast<long>(CSPG3411Final(0, scratch.bytes, &scratch.length)); },
         {addr(&Kvo_CSPG3411Final), addr(&_Kvo_CSPG3411Final), addr(&API_CSPG3411Final)}},
        {"CSPG3411GetHesh",
         [](Scratch& scratch) {
             return static_cast<long>(Kvo_CSPG3411GetHesh(0, scratch.bytes, &scratch.length));
         },
         [](Scratch& scratch) {
             return static_cast<long>(CSPG3411GetHesh(0, scratch.bytes, &scratch.length));
         },
         {addr(&Kvo_CSPG3411GetHesh), addr(&_Kvo_CSPG3411GetHesh), addr(&API_CSPG3411GetHesh)}},
        {"CSPG3411SetHesh",
         [](Scratch& scratch) { return static_cast<long>(Kvo_CSPG3411SetHesh(0, scratch.bytes, 8)); },
         [](Scratch& scratch) { return static_cast<long>(CSPG3411SetHesh(0, scratch.bytes, 8)); },
         {addr(&Kvo_CSPG3411SetHesh), addr(&_Kvo_CSPG3411SetHesh), addr(&API_CSPG3411SetHesh)}},
    };
}

} // namespace

// Checks the table's size and addresses without calling a forwarder. The 68 is made up of 16 DSTU
// signature rows, 12 DSTUDH, 3 for initialisation and the default S-block, 15 CSPG28147, 5
// CSPRandom, 9 CSPImit and 8 CSPG3411. Adding or removing a forwarder means changing the alias
// list, the table and this number together.
TEST(Forwarders, SixtyEightForwardersEachUnderThreeNamesAtOneAddress)
{
    const auto table = rows();
    // Does not stop the test, so a wrong count is reported and the addresses of the rows that are
    // present are still checked.
    EXPECT_EQ(68u, table.size());
    for (const Row& row : table) {
        // Adds the forwarder's name to any failure in this pass of the loop. Without it a failure
        // would show only the addresses, since each row runs through the same lines.
        SCOPED_TRACE(row.name);
        // Must stop the test when it fails, because the next lines index entries 0 to 2 without a
        // bounds check.
        ASSERT_EQ(3u, row.addresses.size());
        // Three null pointers would pass the two equality checks below, so the reference entry is
        // first shown to be a real address.
        EXPECT_NE(nullptr, row.addresses[0]);
        EXPECT_EQ(row.addresses[0], row.addresses[1]);
        // Together with the line above this covers all three names: if entries 1 and 2 both equal
        // entry 0, they also equal each other.
        EXPECT_EQ(row.addresses[0], row.addresses[2]);
    }
}

// The same arguments give the same result through the forwarder and from the provider itself.
TEST(Forwarders, ResultsAreTheProvidersUnchanged)
{
    // The range-for keeps the temporary vector alive for the whole loop, so the reference to each
    // row stays valid.
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // Two new objects for each row give both sides the same starting values. With one shared
        // object, the second call would see what the first had written, and output left by one row
        // could hide a missing write in the next.
        Scratch a;
        Scratch b;
        // The bridge side runs first. The default S-block row relies on this order, because its
        // direct call reads back the default that the forwarder has just set.
        const long viaBridge = row.viaBridge(a);
        const long direct = row.direct(b);
        EXPECT_EQ(direct, viaBridge);
        // Compares the whole 256 bytes, not only the part a call is expected to fill, so a write
        // past the requested length shows up too. A row must therefore leave repeatable bytes; a
        // call that put fresh random data in the buffer would fail here even with a correct
        // forwarder.
        EXPECT_EQ(0, std::memcmp(a.bytes, b.bytes, sizeof a.bytes));
        // Matters most for DSTUGetStdCurve, whose output goes into params and not into bytes.
        // Handles are left out of the comparison, as two successful creations yield two separate
        // contexts.
        EXPECT_EQ(0, std::memcmp(&a.params, &b.params, sizeof a.params));
    }
}

// Contexts made through the forwarders are the provider's own: they work when handed to it.
TEST(Forwarders, ContextsCrossBetweenBridgeAndProvider)
{
    // Both contexts below get this same key and the same data. That is what allows their results
    // to be compared byte for byte at the end.
    const uint8_t key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const uint8_t data[16] = {0xA5, 0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

    CSPHandle viaBridge = 0;
    // This context is created by the bridge, updated by the provider, finished by the bridge and
    // destroyed by the provider. The one named direct takes the opposite side at each step. Each
    // handle thus crosses over three times, which works only if both sides mean the same context
    // by it. ASSERT is used because the later steps need a valid handle.
    ASSERT_EQ(0, Kvo_CSPImitCreateCtx(&viaBridge, nullptr, key));
    CSPHandle direct = 0;
    ASSERT_EQ(0, CSPImitCreateCtx(&direct, nullptr, key));
    ASSERT_EQ(0, CSPImitUpdate(viaBridge, data, sizeof data));
    ASSERT_EQ(0, Kvo_CSPImitUpdate(direct, data, sizeof data));
    uint8_t m1[8];
    uint8_t m2[8];
    // Set to the size of m1 and m2 before the calls, which receive the lengths by address.
    uint32_t l1 = 8;
    uint32_t l2 = 8;
    ASSERT_EQ(0, Kvo_CSPImitFinal(viaBridge, m1, &l1));
    ASSERT_EQ(0, CSPImitFinal(direct, m2, &l2));
    // m1 and m2 have no initial values, so this comparison is meaningful only because both Final
    // calls above were asserted to succeed.
    EXPECT_EQ(0, std::memcmp(m1, m2, 8));
    EXPECT_EQ(0, CSPImitDestroyCtx(viaBridge));
    EXPECT_EQ(0, Kvo_CSPImitDestroyCtx(direct));

    // The second half repeats the crossing with one signature context, which carries the generated
    // keys from signing to verification.
    CSPHandle sign = 0;
    ASSERT_EQ(0, Kvo_DSTUCreateCtx(&sign, nullptr));
    __Kvo_CDSTUDomainParams params;
    // params is declared without a value and is filled here, so the test must stop if this fails
    // rather than hand undefined contents to DSTUSetParams.
    ASSERT_EQ(0, Kvo_DSTUGetStdCurve(1, &params));
    EXPECT_EQ(0, DSTUSetParams(sign, &params, 0));
    // Has to follow DSTUSetParams, since a key pair belongs to a particular curve. The parameters
    // were set by the provider and the keys are made by the bridge in the same context.
    EXPECT_EQ(0, Kvo_DSTUGenerateKeys(sign));
    __Kvo_CDSTUBigNum hash{};
    // Sets single bytes by offset, 0 and 5, and leaves the rest of the number zero. Access through
    // uint8_t needs no field names but depends on the byte layout of __Kvo_CDSTUBigNum, so a
    // change to that record must be checked against these two offsets.
    reinterpret_cast<uint8_t*>(&hash)[0] = 32;
    reinterpret_cast<uint8_t*>(&hash)[5] = 0x42;
    __Kvo_CDSTUBigNum sig{};
    // The provider signs with the private key that the forwarder generated, and the next line has
    // the bridge verify the result. The signature is verified and not compared with a second one,
    // because the scheme uses a fresh random value for each signature and two signatures of one
    // hash normally differ.
    EXPECT_EQ(0, DSTUSignHash(sign, &hash, &sig));
    EXPECT_EQ(0, Kvo_DSTUVerifyHashSign(sign, &hash, &sig));
    EXPECT_EQ(0, Kvo_DSTUDestroyCtx(sign));
}
