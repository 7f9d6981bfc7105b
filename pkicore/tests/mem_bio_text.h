// The text a printer wrote into a memory BIO, for the tests of the extension and name printers.
#pragma once

#include <openssl/bio.h>

#include <cstddef>
#include <string>

/// The text written into out (a memory BIO, freed here).
inline std::string drain(BIO* out)
{
    char* data = nullptr;
    const long len = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<std::size_t>(len));
    BIO_free(out);
    return text;
}
