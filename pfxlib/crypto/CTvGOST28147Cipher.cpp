// GOST 28147 cipher object: buffering of partial blocks, last-block padding and the provider
// context that is made afresh for every message. Output room is checked before any input is taken,
// so a call answering -1 changes nothing and may be repeated with a larger buffer.
#include <pfxlib/crypto/CTvGOST28147Cipher.h>

#include "crypto_impl.h"

#include <algprov/csp_status.h>
#include <algprov/g28147.h>
#include <platform/secure_zero.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tev::crypto {

namespace {

// Direction bits, combined by OR with a provider mode in providerMode().
constexpr std::uint32_t kDirectionEncrypt = 1;
constexpr std::uint32_t kDirectionDecrypt = 2;

} // namespace

CTvGOST28147Cipher::~CTvGOST28147Cipher()
{
    // The provider context goes first, then the key and any buffered input are wiped.
    destroyContext();
    kvo::platform::secureZero(key_.data(), key_.size());
    kvo::platform::secureZero(buffer_.data(), buffer_.size());
}

void CTvGOST28147Cipher::destroyContext()
{
    // Zero means no context, which makes repeated calls harmless and is what doFinal() tests.
    if (handle_ != 0) {
        CSPG28147DestroyCtx(handle_);
        handle_ = 0;
    }
}

// True for modes 0, 1 and 4. This must agree with the default branch of providerMode(), or padding
// rules would be applied to a gamma context.
bool CTvGOST28147Cipher::simpleReplacement() const
{
    return mode_ != 2 && mode_ != 3;
}

std::uint32_t CTvGOST28147Cipher::providerMode() const
{
    const std::uint32_t direction = encrypt_ != 0 ? kDirectionEncrypt : kDirectionDecrypt;
    switch (mode_) {
    case 2:
        return CSP_G28147_GAMMA | direction;
    case 3:
        return CSP_G28147_GAMMA_FB | direction;
    default:
        return CSP_G28147_SS | direction;
    }
}

// Only stores the settings: key is read for kKeyLength bytes, and neither context nor buffer is
// touched, so the new key takes effect at the next reset(). IV and S-block are prepared in locals
// first, so a refused parameter type leaves the old settings whole.
void CTvGOST28147Cipher::init(bool encrypt, const std::uint8_t* key, const CTvAlgorithmParameterSpec* params)
{
    TvG28147SblockPtr sblock;
    std::array<std::uint8_t, kBlock> iv{};
    if (params != nullptr) {
        const auto* gostParams = dynamic_cast<const CTvGost28147AlgorithmParameterSpec*>(params);
        if (gostParams == nullptr) {
            throw new CTvCryptoException(nullptr, "GOST28147Cipher: недопустимый тип параметров алгоритма.");
        }
        sblock = gostParams->sblock();
        std::memcpy(iv.data(), gostParams->iv(), kBlock);
    } else {
        sblock = std::make_shared<CTvG28147Sblock>();
        // Without parameters the IV is random; the caller has to fetch it with getIV() for the
        // other side to decrypt.
        randomBytes(iv.data(), iv.size());
    }
    encrypt_ = encrypt ? 1 : 0;
    std::memcpy(key_.data(), key, kKeyLength);
    sblock_ = std::move(sblock);
    iv_ = iv;
}

// Starts a message: drops buffered input and builds a context from the stored mode, direction,
// S-block, key and IV. The doFinal() variants call it after success, so the next message begins
// from the same stored settings.
int CTvGOST28147Cipher::reset()
{
    kvo::platform::secureZero(buffer_.data(), buffer_.size());
    held_ = 0;
    // Destroyed before the new one is requested, so if creation fails handle_ stays 0 and
    // doFinal() refuses to run.
    destroyContext();
    CSPHandle handle = 0;
    const CSPStatus rc = CSPG28147CreateCtx(&handle, providerMode(),
                                            sblock_ ? sblock_->providerValues() : nullptr, key_.data());
    if (rc != CSP_OK) {
        throw cryptoError(rc, "Ошибка создания контекста шифратора. EC=%d.", rc);
    }
    handle_ = handle;
    // Mode 1 sets no synchronisation value; modes 0 and 4 do, though they use the same provider
    // mode.
    if (mode_ == 1) {
        return 0;
    }
    // A failure here comes back as the return value, unlike the exception for a failed context.
    return CSPG28147SetSync(handle_, iv_.data());
}

std::uint32_t CTvGOST28147Cipher::getBlockSize() const
{
    return mode_ == 3 ? 0 : kBlock;
}

// An upper bound for update() or doFinal() with n more bytes. With 8-byte blocks, 3 held and 10
// new make 13 and round up to 16; padded encryption of 16 gives 24, as a whole padding block is
// added. Padded decryption returns less than this bound.
std::uint32_t CTvGOST28147Cipher::getOutputSize(std::uint32_t n) const
{
    std::uint32_t total = n + held_;
    if (simpleReplacement() && encrypt_ != 0) {
        if (total % kBlock != 0) {
            total += kBlock - total % kBlock;
        } else if (padding_ == 1) {
            total += kBlock;
        }
    }
    return total;
}

// Affects the block rules at once, but the provider context only at the next reset(), so set the
// mode before that call.
void CTvGOST28147Cipher::setMode(std::uint32_t mode)
{
    if (mode > 4) {
        throw cryptoError(0, "Неподдерживаемый режим шифратора: %u.", mode);
    }
    mode_ = mode;
}

void CTvGOST28147Cipher::setPadding(std::uint32_t padding)
{
    if (padding > 1) {
        throw cryptoError(0, "Неподдерживаемый режим дополнения последнего блока: %u.", padding);
    }
    padding_ = padding;
}

void CTvGOST28147Cipher::getIV(std::uint8_t* out) const
{
    std::memcpy(out, iv_.data(), kBlock);
}

// A null iv asks for a random one. The context sees the new value at the next reset().
void CTvGOST28147Cipher::setIV(const std::uint8_t* iv)
{
    if (iv != nullptr) {
        std::memcpy(iv_.data(), iv, kBlock);
    } else {
        randomBytes(iv_.data(), kBlock);
    }
}

void CTvGOST28147Cipher::process(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out)
{
    if (n == 0) {
        return;
    }
    // The provider works in place, so input is moved to out first; memmove allows the two ranges
    // to overlap.
    if (in != out) {
        std::memmove(out, in, n);
    }
    const CSPStatus rc = CSPG28147ProcessData(handle_, out, n);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "Ошибка шифрования блоков данных. EC=%d.", rc);
    }
}

// Processes count bytes, taking buffered ones first, and advances in, n and out past them. The
// count must be a multiple of kBlock that held_ plus n can cover. Held 3, n 14, count 16: 5 bytes
// complete the buffer, 8 go straight through and n ends as 1.
void CTvGOST28147Cipher::drain(const std::uint8_t*& in, std::uint32_t& n, std::uint8_t*& out,
                               std::uint32_t count)
{
    if (count == 0) {
        return;
    }
    if (held_ > 0) {
        const std::uint32_t take = kBlock - held_;
        // Zero when the buffer is already full; in may then be null, so memcpy is skipped.
        if (take != 0) {
            std::memcpy(buffer_.data() + held_, in, take);
        }
        in += take;
        n -= take;
        process(buffer_.data(), kBlock, out);
        out += kBlock;
        count -= kBlock;
        held_ = 0;
    }
    process(in, count, out);
    in += count;
    n -= count;
    out += count;
}

// Appends what drain() left. The caller guarantees that held_ + n is at most kBlock; a completely
// full buffer is allowed.
void CTvGOST28147Cipher::stash(const std::uint8_t* in, std::uint32_t n)
{
    if (n == 0) {
        return;
    }
    std::memcpy(buffer_.data() + held_, in, n);
    held_ += n;
}

std::uint32_t CTvGOST28147Cipher::updateCount(std::uint32_t n) const
{
    // A full buffer is only flushed once more input follows it, and padded decryption keeps the
    // last whole block back for doFinal, which must see the padding.
    std::uint32_t held = held_;
    std::uint32_t rest = n;
    std::uint32_t count = 0;
    if (held > 0) {
        const std::uint32_t take = std::min(kBlock - held, rest);
        // Simulates filling the buffer without touching it, so update() can compare the result
        // with room first.
        held += take;
        rest -= take;
    }
    if (held == kBlock && rest > 0) {
        count += kBlock;
    }
    if (rest >= kBlock) {
        const bool holdBack = simpleReplacement() && encrypt_ == 0 && padding_ == 1;
        // With 16 bytes left, padded decryption releases (16 - 1) / 8 * 8 = 8 and the other modes
        // 16; with 17 both release 16.
        count += holdBack ? (rest - 1) / kBlock * kBlock : rest / kBlock * kBlock;
    }
    return count;
}

int CTvGOST28147Cipher::update(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room)
{
    if (n == 0) {
        return 0;
    }
    // The count is settled before any change, which is what makes -1 repeatable. It can be 0 when
    // the input merely fills the buffer.
    const std::uint32_t count = updateCount(n);
    if (count > room) {
        return -1;
    }
    drain(in, n, out, count);
    stash(in, n);
    return static_cast<int>(count);
}

int CTvGOST28147Cipher::doFinal(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out,
                                std::uint32_t room)
{
    if (handle_ == 0) {
        throw new CTvCryptoException(nullptr, "Шифратор не был инициализирован.");
    }
    // Gamma modes ignore the padding setting, since their output is as long as the input.
    if (!simpleReplacement()) {
        return finalGamma(in, n, out, room);
    }
    if (padding_ == 1) {
        return encrypt_ != 0 ? finalPadEncrypt(in, n, out, room) : finalPadDecrypt(in, n, out, room);
    }
    return finalPlain(in, n, out, room);
}

int CTvGOST28147Cipher::finalGamma(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out,
                                   std::uint32_t room)
{
    // Summed in 64 bits, because held_ + n could wrap in 32 and pass the room check.
    const std::uint64_t total = static_cast<std::uint64_t>(held_) + n;
    if (total > room) {
        return -1;
    }
    // Held 3 and n 10 make 13: 8 bytes go out here and 5 are stashed for the tail.
    drain(in, n, out, static_cast<std::uint32_t>(total / kBlock * kBlock));
    stash(in, n);
    if (held_ > 0) {
        const std::uint32_t held = held_;
        // The provider gets a full block, so the tail is zero-filled and processed inside the
        // buffer. Only the held bytes are copied, and nothing is written past the message length.
        std::memset(buffer_.data() + held, 0, kBlock - held);
        process(buffer_.data(), kBlock, buffer_.data());
        std::memcpy(out, buffer_.data(), held);
    }
    reset();
    return static_cast<int>(total);
}

int CTvGOST28147Cipher::finalPadEncrypt(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out,
                                        std::uint32_t room)
{
    // One more block than the whole ones is always written: 13 bytes become 16, and 16 become 24.
    const std::uint64_t whole = (static_cast<std::uint64_t>(held_) + n) / kBlock * kBlock;
    if (whole + kBlock > room) {
        return -1;
    }
    drain(in, n, out, static_cast<std::uint32_t>(whole));
    stash(in, n);
    // After the drain held_ is below kBlock, so fill lies in 1 to 8. 13 bytes leave 5 held and add
    // three bytes of 3; 16 leave none and add eight of 8.
    const auto fill = static_cast<std::uint8_t>(kBlock - held_);
    std::memset(buffer_.data() + held_, fill, fill);
    process(buffer_.data(), kBlock, out);
    reset();
    return static_cast<int>(whole + kBlock);
}

int CTvGOST28147Cipher::finalPadDecrypt(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out,
                                        std::uint32_t room)
{
    const std::uint64_t total = static_cast<std::uint64_t>(held_) + n;
    // Padded data has at least one block, so empty input is refused along with incomplete blocks.
    if (total == 0 || total % kBlock != 0) {
        // Counted as the bytes a last, incomplete block would hold.
        const std::uint64_t last = total == 0 ? 0 : (total - 1) % kBlock + 1;
        throw new CTvCryptoException(nullptr, "Размер данных не кратен размеру блока шифрования: " +
                                                  std::to_string(last));
    }
    // Simple replacement has no chaining, so the last block may be opened first: a bad padding or
    // a short buffer then leaves out and the cipher as they were.
    std::array<std::uint8_t, kBlock> last{};
    if (n >= kBlock) {
        std::memcpy(last.data(), in + n - kBlock, kBlock);
    } else {
        // With n below a block and the total a multiple of 8, the total must be exactly 8, so this
        // takes all held bytes and the copy starts at the buffer's beginning.
        const std::uint32_t fromBuffer = kBlock - n;
        std::memcpy(last.data(), buffer_.data() + held_ - fromBuffer, fromBuffer);
        if (n != 0) {
            std::memcpy(last.data() + fromBuffer, in, n);
        }
    }
    process(last.data(), kBlock, last.data());
    const std::uint8_t d = last[kBlock - 1];
    std::string refusal;
    if (d < 1 || d > kBlock) {
        refusal = "Неверное значение выравнивающего заполнения: " + std::to_string(d) + ".";
    } else {
        // All d padding bytes must equal d: for d = 3 the positions 5, 6 and 7 are checked. The
        // message gives the first differing byte and its position.
        for (std::uint32_t i = kBlock - d; i < kBlock; ++i) {
            if (last[i] != d) {
                refusal = "Неверное значение выравнивающего заполнения: " + std::to_string(last[i]) + " @" +
                          std::to_string(i);
                break;
            }
        }
    }
    if (!refusal.empty()) {
        // The opened block holds decrypted data and is wiped on every way out from here on.
        kvo::platform::secureZero(last.data(), last.size());
        throw new CTvCryptoException(nullptr, refusal);
    }
    const std::uint64_t written = total - d;
    // Compared after the padding is known, so room needs to cover only the real data: a single
    // block of pure padding fits in 0 bytes.
    if (written > room) {
        kvo::platform::secureZero(last.data(), last.size());
        return -1;
    }
    // Everything but the last block, which is already open in last. A total of 24 with d = 3
    // drains 16, copies 5 and returns 21; the held or remaining copy of the last block is dropped
    // by reset().
    const std::uint32_t kept = static_cast<std::uint32_t>(total - kBlock);
    drain(in, n, out, kept);
    if (d < kBlock) {
        std::memcpy(out, last.data(), kBlock - d);
    }
    kvo::platform::secureZero(last.data(), last.size());
    reset();
    return static_cast<int>(written);
}

int CTvGOST28147Cipher::finalPlain(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out,
                                   std::uint32_t room)
{
    const std::uint64_t total = static_cast<std::uint64_t>(held_) + n;
    // Checked before room and before any input is taken, so neither refusal changes the cipher. A
    // total of 0 passes and just resets.
    if (total % kBlock != 0) {
        throw cryptoError(0, "Длина данных должна быть кратной %u байт.", kBlock);
    }
    if (total > room) {
        return -1;
    }
    // The total is a multiple of kBlock, so the drain empties buffer and input and nothing needs
    // stashing.
    drain(in, n, out, static_cast<std::uint32_t>(total));
    reset();
    return static_cast<int>(total);
}

} // namespace tev::crypto
