// Revocation records and the vector of one record per serial.
#include <pkicore/objects/crl/TCRevokeInfo.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <baselib/text_helpers.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCrlMap.h>

namespace {

// Upper case throughout, because serial texts are compared character by character.
constexpr char kHex[] = "0123456789ABCDEF";
// Of a serial too long for the field: the leading characters kept before '~' and the key.
constexpr int kLongPrefix = TCRevokeInfo::kSerialChars - 17;
constexpr int kGrowth = 256;

// Orders records by serial text alone, so the order is textual, not numeric: "01FF" comes before
// "0A".
int compareSerials(void* keyA, void* keyB, int /*value*/)
{
    return std::strcmp(static_cast<const TCRevokeInfo*>(keyA)->serial,
                       static_cast<const TCRevokeInfo*>(keyB)->serial);
}

} // namespace

// The buffer at out must hold kSerialChars + 1 characters. Bytes 0A 1B become "0A1B"; null or
// empty input gives an empty text.
void revokeSerialText(const unsigned char* bytes, int n, char* out)
{
    out[0] = '\0';
    if (bytes == nullptr || n <= 0) {
        return;
    }
    if (n * 2 <= TCRevokeInfo::kSerialChars) {
        for (int i = 0; i < n; ++i) {
            out[2 * i] = kHex[bytes[i] >> 4];
            out[2 * i + 1] = kHex[bytes[i] & 0x0F];
        }
        out[2 * n] = '\0';
        return;
    }
    // Cutting the text would make serials that share their first 20 bytes one record; the key
    // (a MAC of the whole serial) keeps them apart within the field's fixed size.
    for (int i = 0; i < kLongPrefix; ++i) {
        const unsigned char b = bytes[i / 2];
        out[i] = kHex[(i % 2 == 0) ? (b >> 4) : (b & 0x0F)];
    }
    // '~' and 16 digits are the 17 characters that kLongPrefix leaves free, so the field is filled
    // exactly. As '~' is no hexadecimal digit, a reduced text cannot equal a full one.
    std::snprintf(out + kLongPrefix, TCRevokeInfo::kSerialChars + 1 - kLongPrefix, "~%016llX",
                  static_cast<unsigned long long>(mapSerialBytes(bytes, n)));
}

TCRevokeInfo::TCRevokeInfo(const TKvo509Rev& rev)
{
    set(&rev);
}

void TCRevokeInfo::clear()
{
    std::memset(serial, 0, sizeof serial);
    std::memset(recId, 0, sizeof recId);
    reason = 0;
    revocationDate = 0;
    invalidityDate = 0;
}

void TCRevokeInfo::setSerial(const ASN1_INTEGER* s)
{
    if (s == nullptr) {
        serial[0] = '\0';
        return;
    }
    revokeSerialText(ASN1_STRING_get0_data(s), ASN1_STRING_length(s), serial);
}

// Does not touch recId, and a null rev changes nothing; set() is the form that clears first.
void TCRevokeInfo::simpleSet(X509_REVOKED* rev)
{
    if (rev == nullptr) {
        return;
    }
    setSerial(X509_REVOKED_get0_serialNumber(rev));
    const int r = getRevRevokeReason(rev);
    // A negative result is stored as 0, which leaves -1 from getLastReason() to mean that no
    // record was found.
    reason = r < 0 ? 0 : r;
    revocationDate = static_cast<std::int32_t>(getRevokationDate(rev, true));
    invalidityDate = static_cast<std::int32_t>(getInvalidityDate(rev, false));
}

void TCRevokeInfo::set(X509_REVOKED* rev)
{
    // Needed even though simpleSet() fills most fields: recId is written only for a nonzero id, so
    // an old one would otherwise remain.
    clear();
    if (rev == nullptr) {
        return;
    }
    simpleSet(rev);
    const unsigned long long id = getRevRecID(rev);
    if (id != 0) {
        std::snprintf(recId, sizeof recId, "%llX", id);
    }
}

void TCRevokeInfo::set(const TKvo509Rev* rev)
{
    if (rev == nullptr) {
        clear();
        return;
    }
    set(rev->get(false));
}

TCRevokeVector::TCRevokeVector(int limit)
    : TCSortedVector(static_cast<int>(sizeof(TCRevokeInfo)), limit, kGrowth, compareSerials)
{
    // Keeps one record per serial, as judged by compareSerials().
    setDuplicates(false);
}

TCRevokeInfo* TCRevokeVector::find(const char* serialText)
{
    if (serialText == nullptr) {
        return nullptr;
    }
    // Only the serial of the probe is filled, since the comparison reads nothing else.
    TCRevokeInfo probe;
    const std::size_t len = std::strlen(serialText);
    if (len <= static_cast<std::size_t>(TCRevokeInfo::kSerialChars)) {
        // Taken as it stands, so a short serial must be in the stored upper-case form. A text
        // already reduced with '~' fits the field and is also found this way.
        std::memcpy(probe.serial, serialText, len + 1);
    } else {
        // The full text of a long serial: stored reduced, so reduce it the same way.
        if (len % 2 != 0 || std::strspn(serialText, "0123456789ABCDEFabcdef") != len) {
            return nullptr;
        }
        std::vector<unsigned char> bytes(len / 2);
        hex2bin(bytes.data(), static_cast<int>(bytes.size()), serialText);
        // Decoding first makes letter case irrelevant for long serials and gives the key the same
        // bytes as when the record was stored.
        revokeSerialText(bytes.data(), static_cast<int>(bytes.size()), probe.serial);
    }
    int index = 0;
    return search(&probe, index) ? at(index) : nullptr;
}

int TCRevokeVector::getLastReason(const char* serialText)
{
    const TCRevokeInfo* rec = find(serialText);
    // Here -1 means an unknown serial, while 0 is a record whose reason is 0 or was not given.
    return rec != nullptr ? rec->reason : -1;
}
