// The core's objects written whole to a file by name, each route a row for tests of how a file is
// written: an ASN.1 value as DER and as PEM, and a name. Every content is longer than 16 bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509Name.h>

namespace object_writers {

// An integer that writes itself as PEM under a label of its own.
class PemInteger : public TCASN1Integer
{
public:
    PemInteger() { setPemLabel("KVO TEST INTEGER"); }
};

// One way of writing an object to a file; true when the object reports the write done.
struct Writer
{
    const char* name;
    std::function<bool(const std::string& path)> write;
};

inline std::vector<Writer> valueAndNameWriters()
{
    return {
        {"ASN.1 value as DER",
         [](const std::string& path) {
             const std::string bytes(100, 'v');
             return TCASN1OctetString(bytes.data(), static_cast<int>(bytes.size()))
                 .write(TCString(path.c_str()), false);
         }},
        {"ASN.1 value as PEM",
         [](const std::string& path) {
             PemInteger i;
             i.setLong(-300);
             return i.write(TCString(path.c_str()), true);
         }},
        {"name",
         [](const std::string& path) {
             TKvo509Name name;
             name.fromOneLine("/C=UA/O=Bank/CN=Somebody with a long name");
             return name.write(TCString(path.c_str()), false);
         }},
    };
}

} // namespace object_writers
