// The request item of a key container's request list.
#pragma once

#include <pkicore/keys/TCX509ObjBuffer.h>

/// A TCX509ObjBuffer whose object is a request context (class 11), which holds a PKCS#10 request
/// or a signed request.
class PKICORE_API TCX509ReqBuffer : public TCX509ObjBuffer
{
public:
    /// Empty, with an empty request context.
    TCX509ReqBuffer();
    /// in der, n: the bytes copied and decoded as a request context; when they do not decode
    /// the buffer holds them with an empty identifier.
    TCX509ReqBuffer(const void* der, int n);
    ~TCX509ReqBuffer() override;
};
