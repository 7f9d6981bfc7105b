// The certificate item of a key container's certificate list.
#include <pkicore/keys/TCX509CertBuffer.h>

#include <pkicore/objects/object_classes.h>

TCX509CertBuffer::TCX509CertBuffer() : TCX509ObjBuffer(kcnCertificate) {}

TCX509CertBuffer::TCX509CertBuffer(const void* der, int n) : TCX509ObjBuffer(kcnCertificate)
{
    if (der != nullptr && n > 0 && setData(der, n) == 0) {
        loaded();
    }
}

TCX509CertBuffer::~TCX509CertBuffer() = default;
