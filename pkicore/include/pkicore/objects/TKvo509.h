// X.509 certificate, a PKI object of class 2.
#pragma once

#include <pkicore/objects/TKvo509Base.h>

/// An X.509 certificate. Not safe for concurrent use.
class PKICORE_API TKvo509 : public TKvo509Base
{
public:
    TKvo509();
    ~TKvo509() override;
};
