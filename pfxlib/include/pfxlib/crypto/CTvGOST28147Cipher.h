// GOST 28147 cipher object over the provider's cipher contexts: modes, last-block padding and
// the buffering that lets data arrive in pieces while the provider sees whole blocks.
#pragma once

#include <pfxlib/crypto/CTvCipherSpi.h>
#include <pfxlib/crypto/CTvG28147Sblock.h>

#include <array>
#include <cstdint>

namespace tev::crypto {

/// Modes: 1 simple replacement (0 and 4 run as it), 2 gamma, 3 gamma with feedback (default).
/// Padding: 0 none, 1 the last block filled with bytes equal to the number of filled bytes.
/// Every failure throws CTvCryptoException. One thread at a time.
class PFXLIB_API CTvGOST28147Cipher : public CTvCipherSpi
{
public:
    static constexpr std::uint32_t kBlock = 8;
    static constexpr std::uint32_t kKeyLength = 32;

    CTvGOST28147Cipher() = default;
    CTvGOST28147Cipher(const CTvGOST28147Cipher&) = delete;
    CTvGOST28147Cipher& operator=(const CTvGOST28147Cipher&) = delete;
    /// Destroys the provider context and wipes the key.
    ~CTvGOST28147Cipher() override;

    int reset() override;
    std::uint32_t getBlockSize() const override;
    std::uint32_t getOutputSize(std::uint32_t n) const override;
    int doFinal(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room) override;
    int update(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room) override;
    void setMode(std::uint32_t mode) override;
    void setPadding(std::uint32_t padding) override;
    /// in key: 32 bytes; in params: a CTvGost28147AlgorithmParameterSpec or null (default S-block,
    /// random IV).
    void init(bool encrypt, const std::uint8_t* key, const CTvAlgorithmParameterSpec* params) override;
    void getIV(std::uint8_t* out) const override;
    /// in iv: 8 bytes, or null for 8 random bytes.
    void setIV(const std::uint8_t* iv) override;

private:
    std::uint32_t providerMode() const;
    bool simpleReplacement() const;
    /// Copies n bytes (a multiple of 8) to out and transforms them there.
    void process(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out);
    /// Processes the first count bytes (a multiple of 8) of the held bytes followed by in.
    void drain(const std::uint8_t*& in, std::uint32_t& n, std::uint8_t*& out, std::uint32_t count);
    /// Appends n bytes to the buffer (held + n at most 8).
    void stash(const std::uint8_t* in, std::uint32_t n);
    /// Bytes an update over n bytes writes.
    std::uint32_t updateCount(std::uint32_t n) const;
    int finalGamma(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room);
    int finalPadEncrypt(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room);
    int finalPadDecrypt(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room);
    int finalPlain(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room);
    void destroyContext();

    std::uintptr_t handle_ = 0;
    std::uint32_t mode_ = 3;
    std::uint32_t padding_ = 0;
    std::uint8_t encrypt_ = 0;
    std::array<std::uint8_t, kKeyLength> key_{};
    TvG28147SblockPtr sblock_;
    std::array<std::uint8_t, kBlock> iv_{};
    std::array<std::uint8_t, kBlock> buffer_{};
    std::uint32_t held_ = 0;
};

} // namespace tev::crypto
