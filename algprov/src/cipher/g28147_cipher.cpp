// GOST 28147 cipher contexts: mode flags, key, S-block, synchronisation value, the running gamma
// or feedback register and the MAC of the plaintext, each context with its own generator.
#include <algprov/g28147.h>
#include <algprov/g28147_engine.h>

#include "csp_handles_impl.h"
#include "csp_out_impl.h"
#include "g28147_impl.h"
#include "g28147_sblocks_impl.h"
#include "rng_impl.h"

#include <platform/secure_zero.h>

#include <cstring>
#include <new>

namespace {

using algprov::CtxKind;
namespace g = algprov::g28147;

// Isolates the mode bits (0x0700 together) from the direction and CSP_G28147_IMIT flags, so a mode
// can be tested or compared on its own.
constexpr std::uint32_t kModeMask = CSP_G28147_SS | CSP_G28147_GAMMA | CSP_G28147_GAMMA_FB;

// Two kinds of state live here: lasting settings (S-block tables, mode, key, sync) and per-message
// state (control, state, mac). begin() derives the second from the first, so a changed setting
// reaches a running message only as far as the setter itself touches that state.
struct alignas(64) CipherCtx
{
    // Must hold the same S-block as nibbles, since the kernels receive both; setSblock is the
    // place that refills the pair.
    std::uint32_t table[g::kTableWords];
    alignas(64) std::uint8_t nibbles[g::kNibbleBytes]; // the same S-block for the vector kernels
    std::uint32_t mode;
    std::uint32_t control; // bit 0: decrypting; bit 15: gamma initialised
    std::uint32_t key[g::kKeyWords];
    // Keeps the starting value unchanged while state advances, which lets begin() restart from it.
    std::uint8_t sync[8];
    std::uint32_t state[2]; // running gamma state or feedback register
    std::uint32_t mac[2];
    algprov::rng::Generator rng;
};

CipherCtx* get(CSPHandle h)
{
    return algprov::handleGet<CipherCtx>(h, CtxKind::Cipher);
}

// Wipes the whole object, key and generator state included, before its memory is released. It also
// serves as the cleanup callback of the handle functions.
void destroy(CipherCtx* c)
{
    kvo::platform::secureZero(c, sizeof *c);
    delete c;
}

bool modeValid(std::uint32_t mode)
{
    const std::uint32_t m = mode & kModeMask;
    // Clearing the lowest set bit leaves something only when two or more are set: SS with GAMMA is
    // 0x300 & 0x2FF = 0x200, refused, while GAMMA alone is 0x200 & 0x1FF = 0.
    if ((m & (m - 1)) != 0) {
        return false; // more than one mode
    }
    // Without a mode, the decrypt flag is refused here; the encrypt flag alone passes and is
    // turned down later by CSPG28147ProcessData.
    return m != 0 || (mode & CSP_G28147_DECRYPT) == 0;
}

bool hasDirection(std::uint32_t mode)
{
    return (mode & (CSP_G28147_ENCRYPT | CSP_G28147_DECRYPT)) != 0;
}

// Encrypt wins when both direction flags are set, so flags 0x0003 give false.
bool decrypting(std::uint32_t mode)
{
    return (mode & CSP_G28147_DECRYPT) != 0 && (mode & CSP_G28147_ENCRYPT) == 0;
}

void begin(CipherCtx* c)
{
    g::loadPair(c->sync, c->state);
    c->mac[0] = c->mac[1] = 0;
    // Assigning control also drops CSP_CODER_GAMMA_READY, so the next gamma call encrypts the
    // fresh state again. A mode with no direction keeps the old control bits, hence readers must
    // check the direction too.
    if (hasDirection(c->mode)) {
        c->control = decrypting(c->mode) ? CSP_CODER_DECRYPT : 0;
    }
}

// A key from the context's generator; on failure the key stays as it was.
CSPStatus generateKey(CipherCtx* c)
{
    std::uint8_t fresh[32];
    const CSPStatus rc = algprov::rng::generate(c->rng, fresh, sizeof fresh);
    if (rc == CSP_OK) {
        g::loadKey(fresh, c->key);
    }
    // Runs on success and failure alike, so no key bytes stay on the stack.
    kvo::platform::secureZero(fresh, sizeof fresh);
    return rc;
}

// The given key, or (null) a generated one; a generator failure is CSP_ERR_KEY_GENERATION here.
CSPStatus setKey(CipherCtx* c, const std::uint8_t* key)
{
    if (key == nullptr) {
        return generateKey(c) == CSP_OK ? CSP_OK : CSP_ERR_KEY_GENERATION;
    }
    g::loadKey(key, c->key);
    return CSP_OK;
}

// Reloads state but leaves the MAC and the gamma-ready bit alone. In gamma mode a begin() must
// follow, or a context already marked ready would use the raw value without encrypting it first.
CSPStatus setSync(CipherCtx* c, const std::uint8_t* sync)
{
    std::uint8_t fresh[8];
    if (sync == nullptr) {
        const CSPStatus rc = algprov::rng::generate(c->rng, fresh, sizeof fresh);
        if (rc != CSP_OK) {
            return rc;
        }
        sync = fresh;
    }
    std::memcpy(c->sync, sync, sizeof c->sync);
    g::loadPair(c->sync, c->state);
    return CSP_OK;
}

void setSblock(CipherCtx* c, const std::uint8_t* sblock)
{
    g::loadTable(sblock, c->table);
    // Derived from the table just loaded, so this step has to come second.
    g::nibbleTables(c->table, c->nibbles);
}

void runCoder(CipherCtx* c, std::uint8_t* data, std::size_t n)
{
    const g::Kernels& k = g::kernels();
    const std::uint32_t mode = c->mode & kModeMask;
    const bool decrypt = (c->control & CSP_CODER_DECRYPT) != 0;
    if (mode == CSP_G28147_SS) {
        (decrypt ? k.ecbDecrypt : k.ecbEncrypt)(c->key, c->table, c->nibbles, data, n);
    } else if (mode == CSP_G28147_GAMMA) {
        // The synchronisation value is encrypted once per message; later calls continue from the
        // updated state, so 16 bytes followed by 8 give the same result as 24 at once.
        if ((c->control & CSP_CODER_GAMMA_READY) == 0) {
            g::encryptWords(c->key, c->table, c->state[0], c->state[1]);
        }
        k.gamma(c->key, c->table, c->nibbles, data, n, c->state);
    } else {
        (decrypt ? k.gammaFbDecrypt : k.gammaFbEncrypt)(c->key, c->table, c->nibbles, data, n, c->state);
    }
    // Set in every mode, though only the gamma branch reads it.
    c->control |= CSP_CODER_GAMMA_READY;
}

} // namespace

extern "C" {

ALGPROV_API CSPStatus CSPG28147CreateCtx(CSPHandle* ctx, uint32_t mode, const uint8_t* sblock,
                                         const uint8_t* key)
{
    if (const CSPStatus rc = algprov::handleCreateCheck(ctx); rc != CSP_OK) {
        return rc;
    }
    auto* c = new (std::nothrow) CipherCtx{};
    if (c == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    // The generator has to be seeded before setSync and setKey, which may both draw from it. Each
    // later step runs only while rc is still CSP_OK, and a failure ends in the single destroy
    // below.
    CSPStatus rc = algprov::rng::poolStart();
    if (rc == CSP_OK) {
        rc = algprov::rng::seed(c->rng, nullptr, nullptr, nullptr);
    }
    if (rc == CSP_OK && !modeValid(mode)) {
        rc = CSP_ERR_BAD_ARG;
    }
    if (rc == CSP_OK) {
        c->mode = mode;
        setSblock(c, sblock);
        rc = setSync(c, nullptr);
    }
    if (rc == CSP_OK) {
        rc = setKey(c, key);
    }
    if (rc != CSP_OK) {
        destroy(c);
        return rc;
    }
    // Comes last because it needs the stored mode and synchronisation value.
    begin(c);
    return algprov::handleEnter(CtxKind::Cipher, c, ctx, destroy);
}

// Produces no handle on any path: a dead source and a live one differ only in the status returned.
ALGPROV_API CSPStatus CSPG28147DuplicateCtx(CSPHandle* ctx, CSPHandle src)
{
    if (ctx == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    *ctx = 0;
    if (get(src) == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    // A copy would need a copy of the context's generator, which is not provided: two
    // generators with one state would hand out the same keys and synchronisation values.
    return CSP_ERR_BAD_ARG;
}

ALGPROV_API CSPStatus CSPG28147DestroyCtx(CSPHandle ctx)
{
    return algprov::handleDestroy(ctx, CtxKind::Cipher, destroy);
}

// The flags are checked before anything is stored, so a refused mode leaves the running message
// intact. An accepted one restarts it and zeroes the MAC.
ALGPROV_API CSPStatus CSPG28147SetMode(CSPHandle ctx, uint32_t mode)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (!modeValid(mode)) {
        return CSP_ERR_BAD_ARG;
    }
    c->mode = mode;
    begin(c);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPG28147SetSblock(CSPHandle ctx, const uint8_t* sblock)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    setSblock(c, sblock);
    return CSP_OK;
}

// Does not restart the message: state and MAC computed under the old key carry on, so call
// CSPG28147Begin before using the new key on new data.
ALGPROV_API CSPStatus CSPG28147SetKey(CSPHandle ctx, const uint8_t* key)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    return setKey(c, key);
}

// Passes on the generator's own code, whereas CSPG28147SetKey with a null key reports
// CSP_ERR_KEY_GENERATION.
ALGPROV_API CSPStatus CSPG28147GenerateKey(CSPHandle ctx)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    return generateKey(c);
}

ALGPROV_API CSPStatus CSPG28147SetSync(CSPHandle ctx, const uint8_t* sync)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    return setSync(c, sync);
}

ALGPROV_API CSPStatus CSPG28147Begin(CSPHandle ctx)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    begin(c);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPG28147ProcessData(CSPHandle ctx, uint8_t* data, size_t length)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    // An empty call succeeds before the pointer and mode are looked at, so null data is accepted
    // here.
    if (length == 0) {
        return CSP_OK;
    }
    if (data == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    const bool direction = hasDirection(c->mode);
    const bool imit = (c->mode & CSP_G28147_IMIT) != 0;
    // A direction without a mode has no coder: the data would come back as it went in, reported
    // as enciphered. Such a call, like one with nothing to do at all, is refused.
    if ((direction && (c->mode & kModeMask) == 0) || (!direction && !imit)) {
        return CSP_ERR_BAD_ARG;
    }
    // Whole blocks only: 20 bytes give n = 2, so 16 are processed and the last 4 stay as they
    // were. With fewer than 8 bytes n is 0, yet runCoder still initialises the gamma state.
    const std::size_t n = length / 8;
    // The MAC is always of the plaintext: before encrypting, after decrypting.
    const bool macAfter = (c->control & CSP_CODER_DECRYPT) != 0 && direction;
    if (imit && !macAfter) {
        g::kernels().imit(c->key, c->table, data, n, c->mac);
    }
    if (direction) {
        runCoder(c, data, n);
    }
    if (imit && macAfter) {
        g::kernels().imit(c->key, c->table, data, n, c->mac);
    }
    // The error arrives after the whole blocks were changed and the state advanced, so repeating
    // the call with the same buffer would process them twice.
    return length % 8 != 0 ? CSP_ERR_DATA_LENGTH : CSP_OK;
}

ALGPROV_API CSPStatus CSPG28147GetKey(CSPHandle ctx, uint8_t* out, uint32_t* length)
{
    const CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    std::uint8_t key[32];
    for (std::size_t i = 0; i < g::kKeyWords; ++i) {
        g::store32(key + 4 * i, c->key[i]);
    }
    const CSPStatus rc = algprov::copyOut(key, sizeof key, out, length);
    // The local copy is wiped whether or not copyOut accepted the caller's buffer.
    kvo::platform::secureZero(key, sizeof key);
    return rc;
}

// Reads the running MAC without finishing or altering it, so it can be called between pieces of a
// message.
ALGPROV_API CSPStatus CSPG28147GetImit(CSPHandle ctx, uint8_t* out, uint32_t* length)
{
    const CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    std::uint8_t mac[8];
    g::storePair(mac, c->mac);
    return algprov::copyOut(mac, sizeof mac, out, length);
}

// Call it after CSPG28147Begin or CSPG28147SetMode, as both reset the MAC to zero.
ALGPROV_API CSPStatus CSPG28147SetImit(CSPHandle ctx, const uint8_t* imit)
{
    CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (imit == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    g::loadPair(imit, c->mac);
    return CSP_OK;
}

// Gives the message's starting value, not the running one. A new context draws it at random, so a
// decrypting side needs it from here.
ALGPROV_API CSPStatus CSPG28147GetSync(CSPHandle ctx, uint8_t* out)
{
    const CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (out == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    std::memcpy(out, c->sync, sizeof c->sync);
    return CSP_OK;
}

// Equals the synchronisation value right after CSPG28147Begin, then moves on as gamma or feedback
// data is processed.
ALGPROV_API CSPStatus CSPG28147GetGamma(CSPHandle ctx, uint8_t* out)
{
    const CipherCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (out == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    g::storePair(out, c->state);
    return CSP_OK;
}

} // extern "C"
