/* Calls a C client makes through the public C headers alone (compiled as C): the plain device
   functions and the signed envelope's DER functions, once declared by hand by such clients. */
#include <stdint.h>
#include <string.h>

#include <pkiapi/kvo_device_api.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include "c_client_calls.h"

int cClientCalls(const unsigned char* envelope, long size)
{
    int wrong = 0;
    if (!Kvo_IsFileContainer("keys.nctx") || Kvo_GetContainerType("keys.nctx") != 0) {
        wrong |= 1;
    }
    if (Kvo_GetTokenPfx(-1) == NULL || strcmp(Kvo_GetTokenPfx(-1), "UNK") != 0) {
        wrong |= 2;
    }
    const unsigned char* p = envelope;
    NSKZ_PKCS7* p7 = d2i_NSKZ_PKCS7(NULL, &p, size);
    if (p7 == NULL || p != envelope + size || i2d_NSKZ_PKCS7(p7, NULL) != size) {
        wrong |= 4;
    }
    NSKZ_PKCS7_free(p7);
    const unsigned char garbage[3] = {0x30, 0x01, 0x00};
    p = garbage;
    if (d2i_NSKZ_PKCS7(NULL, &p, (long)sizeof garbage) != NULL) {
        wrong |= 8;
    }
    return wrong;
}
