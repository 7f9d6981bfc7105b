// Exceptions of the PKCS#12 library: message, status code and an owned cause, chained into one
// full text. They are created with new and thrown as pointers; whoever catches one deletes it
// (and with it the whole cause chain), most simply by handing it to a TvExceptionHolder.
#pragma once

#include <pfxlib/export.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tev {

/// Root of every exception the library throws.
class PFXLIB_API CTvException
{
public:
    /// in cause: exception that led to this one, owned from now on (may be null);
    /// in message: 8-bit text (code page 1251); in code: status code, 0 for none.
    CTvException(CTvException* cause, std::string message, std::uint32_t code = 0) noexcept;
    CTvException(const CTvException&) = delete;
    CTvException& operator=(const CTvException&) = delete;
    /// Destroys the cause with it.
    virtual ~CTvException();

    /// The own code when it is not 0, otherwise the cause's code, otherwise 0.
    virtual std::uint32_t code() const;
    /// The own message only.
    virtual const std::string& message() const;
    /// The own message followed by " Причина: " and the cause's full text; the separator is left
    /// out when the own message is empty.
    virtual std::string fullText() const;

    /// The cause, or null.
    const CTvException* cause() const { return cause_.get(); }

private:
    std::string message_;
    std::uint32_t code_;
    std::unique_ptr<CTvException> cause_;
};

/// Owner of a caught exception: `catch (CTvException* e) { TvExceptionHolder held(e); ... }`.
using TvExceptionHolder = std::unique_ptr<CTvException>;

/// A write into a byte-array output stream failed for lack of memory.
class PFXLIB_API CTvIOException : public CTvException
{
public:
    using CTvException::CTvException;
};

/// Reading past the end of a byte array or a stream (empty message).
class PFXLIB_API CTvEndOfFileException : public CTvIOException
{
public:
    CTvEndOfFileException() noexcept : CTvIOException(nullptr, std::string()) {}
};

/// A byte array could not grow (empty message).
class PFXLIB_API CTvOutOfMemoryException : public CTvException
{
public:
    CTvOutOfMemoryException() noexcept : CTvException(nullptr, std::string()) {}
};

namespace asn1 {

/// Every DER decoding, encoding and factory error.
class PFXLIB_API CASN1Exception : public CTvException
{
public:
    using CTvException::CTvException;
    explicit CASN1Exception(std::string message) noexcept : CTvException(nullptr, std::move(message)) {}
};

} // namespace asn1

namespace crypto {

/// Errors of the algorithm layer; the code is the provider's status where a provider call failed.
class PFXLIB_API CTvCryptoException : public CTvException
{
public:
    using CTvException::CTvException;
};

} // namespace crypto
} // namespace tev
