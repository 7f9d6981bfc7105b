// The certificate item of a key container's certificate list.
#pragma once

#include <pkicore/keys/TCX509ObjBuffer.h>

/// A TCX509ObjBuffer whose object is a certificate (class 2).
class PKICORE_API TCX509CertBuffer : public TCX509ObjBuffer
{
public:
    /// Empty, with an empty certificate.
    TCX509CertBuffer();
    /// in der, n: the bytes copied and decoded; when they do not decode the buffer holds them
    /// with an empty identifier (asX509()->empty()).
    TCX509CertBuffer(const void* der, int n);
    ~TCX509CertBuffer() override;
};
