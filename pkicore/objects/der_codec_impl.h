// DER writing and reading shared by the object kinds held as one crypto-library object
// (certificate, request, CRL, signed envelopes): the same null, length and failure rules for each.
#pragma once

#include <openssl/err.h>

namespace kvo_objects {

/// Whether a failure of the crypto library's coder leaves its errors queued for the caller.
enum class DerErrors {
    Keep,
    Clear,
};

/// Writes obj's DER form to out, or measures it when out is null, through the kind's i2d function.
/// The length; 0 when obj is null or the form cannot be made (its errors cleared when asked).
template <typename Obj, typename Encode>
int derWrite(Encode encode, const Obj* obj, unsigned char* out, DerErrors errors)
{
    if (obj == nullptr) {
        return 0;
    }
    unsigned char* p = out;
    const int n = encode(obj, out != nullptr ? &p : nullptr);
    if (n > 0) {
        return n;
    }
    if (errors == DerErrors::Clear) {
        ERR_clear_error();
    }
    return 0;
}

/// Reads one object from the first len bytes of in through the kind's d2i function: the new
/// object (the caller owns it), with end (out) just past its DER form. Null, end untouched, when in
/// is null, len is not positive or the bytes hold no such object (its errors cleared when asked).
template <typename Obj>
Obj* derRead(Obj* (*decode)(Obj**, const unsigned char**, long), unsigned char* in, int len,
             unsigned char*& end, DerErrors errors)
{
    if (in == nullptr || len <= 0) {
        return nullptr;
    }
    const unsigned char* p = in;
    Obj* obj = decode(nullptr, &p, len);
    if (obj == nullptr) {
        if (errors == DerErrors::Clear) {
            ERR_clear_error();
        }
        return nullptr;
    }
    end = const_cast<unsigned char*>(p);
    return obj;
}

} // namespace kvo_objects
