// Abstract cipher and algorithm-parameter bases of the library's algorithm layer.
#pragma once

#include <pfxlib/export.h>

#include <cstdint>

namespace tev::crypto {

/// Base of every algorithm parameter object a cipher's init accepts.
class PFXLIB_API CTvAlgorithmParameterSpec
{
public:
    virtual ~CTvAlgorithmParameterSpec();
};

/// A block cipher with buffering: init, reset, any number of update calls, doFinal.
class PFXLIB_API CTvCipherSpi
{
public:
    virtual ~CTvCipherSpi();
    /// Starts a new message with the key, direction and IV given to init.
    virtual int reset() = 0;
    virtual std::uint32_t getBlockSize() const = 0;
    /// Bytes the next doFinal over n more input bytes may write at most.
    virtual std::uint32_t getOutputSize(std::uint32_t n) const = 0;
    /// Ends the message; answers the bytes written or -1 when room is too small.
    virtual int doFinal(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room) = 0;
    /// Answers the bytes written or -1 when room is too small.
    virtual int update(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out, std::uint32_t room) = 0;
    virtual void setMode(std::uint32_t mode) = 0;
    virtual void setPadding(std::uint32_t padding) = 0;
    /// in key: the cipher key; in params: the algorithm's parameters or null for its defaults.
    virtual void init(bool encrypt, const std::uint8_t* key, const CTvAlgorithmParameterSpec* params) = 0;
    virtual void getIV(std::uint8_t* out) const = 0;
    virtual void setIV(const std::uint8_t* iv) = 0;
};

} // namespace tev::crypto
