// For the fuzz targets' round trips: whether OpenSSL itself can read back what it writes for a
// value. Some values it reads it cannot read again once written (an ANY holding a constructed
// end-of-contents element is written as 00 00 and then refused); a wrapper whose encoding is
// refused is at fault only where OpenSSL's own encoding of the same value reads back.
#pragma once

#include <openssl/crypto.h>

namespace kvo_fuzz {

template <class T>
bool opensslRereads(const T* value, int (*i2d)(const T*, unsigned char**),
                    T* (*d2i)(T**, const unsigned char**, long), void (*release)(T*))
{
    unsigned char* der = nullptr;
    const int n = value != nullptr ? i2d(value, &der) : 0;
    bool reads = false;
    if (n > 0) {
        const unsigned char* p = der;
        T* back = d2i(nullptr, &p, n);
        reads = back != nullptr;
        release(back);
    }
    OPENSSL_free(der);
    return reads;
}

} // namespace kvo_fuzz
