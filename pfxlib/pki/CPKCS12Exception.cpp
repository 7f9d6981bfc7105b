// The PFX container's exception.
#include <pfxlib/pki/CPKCS12Exception.h>

namespace tev::pki {

CPKCS12Exception::~CPKCS12Exception() = default;

std::string CPKCS12Exception::fullText() const
{
    return CTvException::fullText();
}

} // namespace tev::pki
