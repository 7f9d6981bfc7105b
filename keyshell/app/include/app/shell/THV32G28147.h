// The program's one shared GOST 28147-89 context behind the exported cipher functions: made on
// first use, serialised by its own lock, with key, mode and synchronisation value set anew by
// every call.
#pragma once

#include <baselib/TCCriticalSection.h>

#include <algbridge/algbridge_types.h>

#include <cstdint>

/// One GOST 28147 context of the forwarding library (simple replacement, no key of its own and
/// the default S-block when made) and the lock every operation holds from making the context to
/// the end of the processing. The operations answer 0 or the forwarding library's negative code
/// unchanged; -10005 when the lock cannot be entered, and -10002 for a null key, a null
/// synchronisation value in the gamma modes or null data with blocks above 0 (the context and the
/// data are not touched then).
class THV32G28147
{
public:
    THV32G28147() = default;
    /// Destroys the context when it was made.
    ~THV32G28147();
    THV32G28147(const THV32G28147&) = delete;
    THV32G28147& operator=(const THV32G28147&) = delete;

    /// Makes the context when missing and gives it the 128-byte S-block (null: the default one).
    std::int32_t setSBlock(const std::uint8_t* sblock);
    /// Simple replacement of blocks 8-byte blocks of data in place under key32: encrypting unless
    /// decrypt.
    std::int32_t simpleReplacement(bool decrypt, std::uint8_t* data, std::uint32_t blocks,
                                   const std::uint8_t* key32);
    /// Gamma of blocks 8-byte blocks in place under key32, from the synchronisation value sync8
    /// (8 bytes, required).
    std::int32_t gamma(bool decrypt, std::uint8_t* data, std::uint32_t blocks, const std::uint8_t* key32,
                       const std::uint8_t* sync8);
    /// Gamma with feedback, as gamma.
    std::int32_t gammaFeedback(bool decrypt, std::uint8_t* data, std::uint32_t blocks,
                               const std::uint8_t* key32, const std::uint8_t* sync8);

    /// Whether the context exists (it is made on first use).
    bool hasContext() const { return ctx_ != 0; }

    /// Mode codes of the forwarding library's GOST 28147 contexts: encrypting and decrypting.
    static constexpr std::uint32_t kSimpleEncrypt = 0x101;
    static constexpr std::uint32_t kSimpleDecrypt = 0x102;
    static constexpr std::uint32_t kGammaEncrypt = 0x201;
    static constexpr std::uint32_t kGammaDecrypt = 0x202;
    static constexpr std::uint32_t kGammaFbEncrypt = 0x401;
    static constexpr std::uint32_t kGammaFbDecrypt = 0x402;

private:
    /// Sets the mode and key (and, for the gamma modes, the synchronisation value), then processes
    /// the data; the first failing step ends it. Takes the lock.
    std::int32_t run(std::uint32_t mode, std::uint8_t* data, std::uint32_t blocks, const std::uint8_t* key32,
                     bool withSync, const std::uint8_t* sync8);
    std::int32_t ensureContext();

    CSPHandle ctx_ = 0;
    TCCriticalSection lock_;
};
