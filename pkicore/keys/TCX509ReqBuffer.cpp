// The request item of a key container's request list.
#include <pkicore/keys/TCX509ReqBuffer.h>

#include <pkicore/objects/object_classes.h>

TCX509ReqBuffer::TCX509ReqBuffer() : TCX509ObjBuffer(kcnReqCtx) {}

TCX509ReqBuffer::TCX509ReqBuffer(const void* der, int n) : TCX509ObjBuffer(kcnReqCtx)
{
    if (der != nullptr && n > 0 && setData(der, n) == 0) {
        loaded();
    }
}

TCX509ReqBuffer::~TCX509ReqBuffer() = default;
