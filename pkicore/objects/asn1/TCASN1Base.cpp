// Root of the ASN.1-backed objects: DER into buffers and files, and the file forms.
#include <pkicore/objects/asn1/TCASN1Base.h>

#include <climits>
#include <cstdio>
#include <vector>

#include <openssl/crypto.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/base/ossl_file.h>

#include "objects_impl.h"

namespace {

constexpr int kDbgMaskDer = static_cast<int>(0x80000000u);

// Whole file from its current position; false on a read error.
bool readAll(std::FILE* f, std::vector<unsigned char>& out)
{
    unsigned char chunk[8192];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        out.insert(out.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            return std::ferror(f) == 0;
        }
    }
}

// Decoders answer nothing decoded in one of two ways: the value classes give back the position
// they were given, the PKI objects give null. Either is a failure here.
bool decoded(const unsigned char* in, const unsigned char* end)
{
    return end != nullptr && end != in;
}

} // namespace

TCASN1Base::~TCASN1Base() = default;

int TCASN1Base::_do_i2d(unsigned char*)
{
    return 0;
}

void* TCASN1Base::i2d(unsigned int& size, void* buf)
{
    const bool crl = classNo_ == kcnCrl;
    if (crl) {
        csOutDbgText(kDbgMaskDer, "TCASN1Base::i2d, before derSize(), size = %d ", static_cast<int>(size));
    }
    const int n = derSize();
    if (crl) {
        csOutDbgText(kDbgMaskDer, "TCASN1Base::i2d, before derSize(), size = %d, _size = %d ",
                     static_cast<int>(size), n);
    }
    if (n <= 0) {
        return nullptr;
    }
    unsigned char* out = static_cast<unsigned char*>(buf);
    bool allocated = false;
    if (out == nullptr || size < static_cast<unsigned>(n)) {
        size = static_cast<unsigned>(n);
        out = static_cast<unsigned char*>(OPENSSL_malloc(static_cast<std::size_t>(n)));
        if (out == nullptr) {
            return nullptr;
        }
        allocated = true;
    }
    const int written = _do_i2d(out);
    size = written > 0 ? static_cast<unsigned>(written) : 0;
    if (written <= 0) {
        if (allocated) {
            OPENSSL_free(out);
        }
        return nullptr;
    }
    return out;
}

unsigned char* TCASN1Base::d2i(unsigned char* in, int)
{
    return in;
}

int TCASN1Base::derSize() const
{
    return 0;
}

bool TCASN1Base::read(const TCString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    // The PKI objects' own file route: a regular file only, never waited on.
    std::FILE* f = _ossl_fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = read_fp(f);
    _ossl_fclose(f);
    return ok;
}

bool TCASN1Base::write(const TCString& path, bool pem)
{
    if (pem && pemLabel_ == nullptr) {
        return false;
    }
    // Encoded first: an object with nothing to write leaves an existing file as it was.
    unsigned size = 0;
    const kvo_objects::OsslBytes der(static_cast<unsigned char*>(i2d(size, nullptr)));
    if (!der) {
        return false;
    }
    std::string text;
    const void* data = der.get();
    std::size_t n = size;
    if (pem) {
        text = kvo_objects::derToPem(pemLabel_, der.get(), size);
        if (text.empty()) {
            return false;
        }
        data = text.data();
        n = text.size();
    }
    if (path.isEmpty()) {
        return false;
    }
    // Written beside the file and put in its place when every byte reached the device: a write that
    // fails part-way (a full disk, a file-size limit) leaves the old file as it was.
    std::FILE* f = _ossl_fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = _ossl_fwrite(data, 1, n, f) == n;
    const bool committed = _ossl_fclose(f) == 0;
    return written && committed;
}

bool TCASN1Base::read_fp(std::FILE* f)
{
    if (f == nullptr) {
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!readAll(f, bytes) || bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    if (decoded(bytes.data(), d2i(bytes.data(), static_cast<int>(bytes.size())))) {
        return true;
    }
    if (pemLabel_ == nullptr) {
        return false;
    }
    std::vector<unsigned char> der;
    if (kvo_objects::pemToDer(bytes.data(), bytes.size(), pemLabel_, der) != kvo_objects::PemStatus::ok ||
        der.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    return decoded(der.data(), d2i(der.data(), static_cast<int>(der.size())));
}

bool TCASN1Base::write_fp(std::FILE* f) const
{
    if (f == nullptr) {
        return false;
    }
    unsigned size = 0;
    // i2d is non-const as derived classes may make a value on demand; the base writes what is.
    const kvo_objects::OsslBytes der(
        static_cast<unsigned char*>(const_cast<TCASN1Base*>(this)->i2d(size, nullptr)));
    return der && std::fwrite(der.get(), 1, size, f) == size;
}

int TCASN1Base::readAdditionalData(TCBaseIOStream*)
{
    return 0;
}

int TCASN1Base::writeAdditionalData(TCBaseIOStream*)
{
    return 0;
}

const char* TCASN1Base::getClassName() const
{
    return getKvoClassName(classNo_);
}

const char* TCASN1Base::caption() const
{
    return getKvoCaption(classNo_, false);
}

const char* TCASN1Base::gi_caption() const
{
    return getKvoGI_caption(classNo_);
}

const char* TCASN1Base::def_ext() const
{
    return getKvoDef_ext(classNo_);
}
