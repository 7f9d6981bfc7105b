// DER OBJECT IDENTIFIER: dotted text, arcs, prefixes and hash codes over the content bytes.
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

#include <cstring>
#include <vector>

namespace tev::asn1 {
namespace {

// Keeps an object identifier as its encoded content bytes, at most kMaxContent of them, and
// derives text, arcs and hash from those bytes. Dotted text is turned into base-128 groups once,
// in the constructor, whereas arc and toText decode the groups again on each call. The first two
// components share one subidentifier, so arc numbers run one ahead of the decoded list. hashCode
// caches its result in hash_, and code that changes the bytes must reset or copy that cache too.
const char* const kTooLong = "Слишком длинный OID.";
const char* const kBadText = "Неверный формат OID";

// Base-128 groups of v, most significant first, bit 0x80 on all but the last; returns the count.
unsigned base128(std::uint64_t v, std::uint8_t out[10])
{
    // Ten groups of seven bits are enough for 64 bits.
    std::uint8_t tmp[10];
    unsigned n = 0;
    // The test comes last so that zero still yields one group, the byte 00.
    do {
        tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    for (unsigned i = 0; i < n; ++i) {
        // The groups were collected lowest first and are reversed here: 840 is 6 * 128 + 72 and
        // becomes 86 48.
        out[i] = static_cast<std::uint8_t>(tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    }
    return n;
}

// The subidentifiers of the content. A trailing group without its end mark still counts as one,
// so that damaged content gives arcs instead of a failure.
std::vector<std::uint64_t> subidentifiers(const std::uint8_t* p, std::uint32_t n)
{
    std::vector<std::uint64_t> subs;
    std::uint64_t v = 0;
    bool open = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        v = (v << 7) | (p[i] & 0x7F);
        open = true;
        if ((p[i] & 0x80) == 0) {
            subs.push_back(v);
            v = 0;
            open = false;
        }
    }
    if (open) {
        subs.push_back(v);
    }
    return subs;
}

} // namespace

// Handles one component per turn of the loop. For "1.2.840" the 1 is held back, 1 * 40 + 2 gives
// the byte 2A, and 840 adds 86 48. An empty component, as in "1..2" or after a trailing dot, fails
// the digit test at the top of the loop.
CTvDERObjectIdentifier::CTvDERObjectIdentifier(const char* text)
{
    if (text == nullptr) {
        throw new CASN1Exception(kBadText);
    }
    std::uint8_t out[kMaxContent + 10];
    std::uint32_t len = 0;
    std::uint64_t first = 0;
    unsigned components = 0;
    const char* p = text;
    for (;;) {
        if (*p < '0' || *p > '9') {
            throw new CASN1Exception(kBadText);
        }
        std::uint64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            const unsigned d = static_cast<unsigned>(*p - '0');
            // Tested before multiplying, because v * 10 + d would otherwise wrap around 64 bits
            // unnoticed.
            if (v > (~static_cast<std::uint64_t>(0) - d) / 10) {
                throw new CASN1Exception(kBadText);
            }
            v = v * 10 + d;
            ++p;
        }
        if (*p != '.' && *p != '\0') {
            throw new CASN1Exception(kBadText);
        }
        ++components;
        if (components == 1) {
            // Nothing is written yet, since the root is encoded only together with the second
            // component; its range is checked there as well.
            first = v;
        } else {
            if (components == 2) {
                if (first > 2) {
                    throw new CASN1Exception("Корневой элемент OID должен иметь значение 0, 1 или 2.");
                }
                // Guards the addition below against wrapping; under root 2 the second component
                // may be at most the 64-bit maximum less 80.
                if (v > ~static_cast<std::uint64_t>(0) - first * 40) {
                    throw new CASN1Exception(kBadText);
                }
                v += first * 40;
            }
            std::uint8_t groups[10];
            const unsigned g = base128(v, groups);
            if (len + g > kMaxContent) {
                throw new CASN1Exception(kTooLong);
            }
            std::memcpy(out + len, groups, g);
            len += g;
        }
        if (*p == '\0') {
            break;
        }
        ++p;
    }
    if (components < 2) {
        throw new CASN1Exception("OID должен состоять как минимум из 2-х компонент");
    }
    std::memcpy(bytes_, out, len);
    length_ = len;
}

CTvDERObjectIdentifier::CTvDERObjectIdentifier(const std::uint8_t* content, std::uint32_t n)
{
    // Only the length is checked, not the group structure. Empty content is accepted, and content
    // is not read in that case.
    if (n > kMaxContent) {
        throw new CASN1Exception(kTooLong);
    }
    if (n != 0) {
        std::memcpy(bytes_, content, n);
    }
    length_ = n;
}

CASN1Object* CTvDERObjectIdentifier::clone() const
{
    return new CTvDERObjectIdentifier(*this);
}

bool CTvDERObjectIdentifier::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERObjectIdentifier*>(other);
    return o != nullptr && o->length_ == length_ && std::memcmp(o->bytes_, bytes_, length_) == 0;
}

void CTvDERObjectIdentifier::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(0x06, bytes_, length_);
}

void CTvDERObjectIdentifier::assign(const CTvDERObjectIdentifier& other)
{
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    length_ = other.length_;
    // The cached hash stays valid because the bytes it was computed from are copied with it.
    hash_ = other.hash_;
}

// Returns arc i counted from zero, or the last one for -1; empty content or an index out of range
// gives kNoArc. With content 2A 86 48 the subidentifiers are 42 and 840, so the arcs are 1, 2 and
// 840.
std::uint64_t CTvDERObjectIdentifier::arc(int i) const
{
    const std::vector<std::uint64_t> subs = subidentifiers(bytes_, length_);
    if (subs.empty()) {
        return kNoArc;
    }
    const std::size_t arcs = subs.size() + 1;
    if (i == -1) {
        i = static_cast<int>(arcs - 1);
    }
    if (i < 0 || static_cast<std::size_t>(i) >= arcs) {
        return kNoArc;
    }
    const std::uint64_t v = subs[0];
    // The quotient is capped at 2 because the second arc under root 2 may exceed 39: 2.100 is
    // stored as 180, where 180 / 40 is 4, yet the root is 2 and the rest is 100.
    const std::uint64_t root = v / 40 == 0 ? 0 : (v / 40 == 1 ? 1 : 2);
    if (i == 0) {
        return root;
    }
    if (i == 1) {
        return v - root * 40;
    }
    return subs[static_cast<std::size_t>(i) - 1];
}

std::string CTvDERObjectIdentifier::toText() const
{
    std::string text;
    // Runs until arc reports kNoArc, so empty content gives an empty string.
    for (int i = 0;; ++i) {
        const std::uint64_t a = arc(i);
        if (a == kNoArc) {
            break;
        }
        if (i != 0) {
            text += '.';
        }
        text += std::to_string(a);
    }
    return text;
}

bool CTvDERObjectIdentifier::isPrefixOf(const CTvDERObjectIdentifier& other) const
{
    // Comparing bytes is enough for well-formed content: the last byte of a subidentifier has its
    // top bit clear, so a match cannot stop inside a longer one. An empty identifier is a prefix
    // of any other.
    return length_ <= other.length_ && std::memcmp(bytes_, other.bytes_, length_) == 0;
}

void CTvDERObjectIdentifier::appendArc(std::uint64_t value)
{
    // The first subidentifier carries two arcs, so a single value cannot start an identifier.
    if (length_ == 0) {
        throw new CASN1Exception("TvDERObjectIdentifier: добавление к пустому списку не допускается");
    }
    std::uint8_t groups[10];
    const unsigned g = base128(value, groups);
    if (length_ + g > kMaxContent) {
        throw new CASN1Exception(kTooLong);
    }
    std::memcpy(bytes_ + length_, groups, g);
    length_ += g;
    // Zero marks the hash as not computed, which makes hashCode work it out again over the longer
    // content.
    hash_ = 0;
}

std::uint32_t CTvDERObjectIdentifier::hashCode() const
{
    // A checksum that happens to be zero is simply recomputed on each call.
    if (hash_ == 0) {
        hash_ = tevCrc32(bytes_, length_);
    }
    return hash_;
}

CTvDERObjectIdentifier CTvDERObjectIdentifier::getInstance(const CTvObject* object)
{
    if (const auto* oid = dynamic_cast<const CTvDERObjectIdentifier*>(object)) {
        return *oid;
    }
    if (const CTvByteArray* octets = octetsOf(object)) {
        return CTvDERObjectIdentifier(octets->data(), octets->length());
    }
    throw new CASN1Exception("DERObjectIdentifier: недопустимый объект в фабрике:" + tevTypeName(object));
}

std::shared_ptr<CTvDERObjectIdentifier> CTvDERObjectIdentifier::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDERObjectIdentifier>(getInstance(object));
}

CTvDERObjectIdentifier CTvDERObjectIdentifier::fromTagged(const CTvDERTaggedObject& tagged)
{
    return getInstance(tagged.getObject());
}

} // namespace tev::asn1
