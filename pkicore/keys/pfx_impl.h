// Holders for what the PKCS#12 library hands out (open containers, encoded buffers) and for
// decoded safe bags, and the password form the library takes; shared by the key layer's PKCS#12
// sources.
#pragma once

#include <memory>

#include <openssl/pkcs12.h>

#include <pfxlib/pfxkit.h>

#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>

namespace kvo::keys {

/// At most this many characters of a password reach the PKCS#12 library: the key of a file
/// depends on them, so files written before stay readable under the same text.
constexpr int kPfxPasswordChars = 64;

/// Closes the PFX on every road once it was opened or created, unless released.
struct PfxCloser
{
    pfxkit_handle h = nullptr;
    PfxCloser() = default;
    PfxCloser(const PfxCloser&) = delete;
    PfxCloser& operator=(const PfxCloser&) = delete;
    ~PfxCloser()
    {
        if (h != nullptr) {
            pfxkit_close(h);
        }
    }
    pfxkit_handle release()
    {
        pfxkit_handle out = h;
        h = nullptr;
        return out;
    }
};

/// A buffer of pfxkit_get_bag or pfxkit_get_encoded, wiped and freed by the library.
struct PfxBuffer
{
    char* p = nullptr;
    PfxBuffer() = default;
    PfxBuffer(const PfxBuffer&) = delete;
    PfxBuffer& operator=(const PfxBuffer&) = delete;
    ~PfxBuffer() { pfxkit_free_buffer(p); }
};

using kvo::ossl::SafeBagPtr;

/// A code page 1251 password as the PKCS#12 library takes it: UTF-16, at most kPfxPasswordChars
/// characters (a null text gives the empty one). Wiped when it goes.
class PfxPassword
{
public:
    explicit PfxPassword(const char* text);
    ~PfxPassword();
    PfxPassword(const PfxPassword&) = delete;
    PfxPassword& operator=(const PfxPassword&) = delete;
    const char16_t* get() const { return text_; }

private:
    char16_t text_[kPfxPasswordChars + 1] = {};
};

/// The PKCS#12 library's bag type of a list's bag NID: 150 keys, 158 certificates, 160 CRLs,
/// 1060 and 1061 secrets; -1 for any other NID.
int pfxBagType(int nid);

} // namespace kvo::keys
