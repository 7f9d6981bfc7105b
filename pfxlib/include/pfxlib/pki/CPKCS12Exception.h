// The exception of the PFX container: a PKCS#12 file that cannot be opened under the given
// password. The flat interface tells it apart from the library's other exceptions by its class.
#pragma once

#include <pfxlib/CTvException.h>

namespace tev::pki {

/// Message, status code and an owned cause, as every exception of the library; its full text is
/// the message, then " Причина: " and the cause's full text when there is a cause.
class PFXLIB_API CPKCS12Exception : public CTvException
{
public:
    /// in cause: owned from now on (may be null); the container passes code 0.
    CPKCS12Exception(CTvException* cause, std::string message, std::uint32_t code = 0) noexcept
        : CTvException(cause, std::move(message), code)
    {
    }
    ~CPKCS12Exception() override;

    std::string fullText() const override;
};

} // namespace tev::pki
