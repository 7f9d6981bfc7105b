// CRL distribution points, their names and reason flags.
#include <pfxlib/x509/CTvX509DistributionPoint.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <cstdio>

namespace tev::asn1 {

// --- reason flags

CASN1Object* CTvX509ReasonFlag::clone() const
{
    return new CTvX509ReasonFlag(*this);
}

std::shared_ptr<CTvX509ReasonFlag> CTvX509ReasonFlag::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* flag = dynamic_cast<const CTvX509ReasonFlag*>(object)) {
        return cloneAs(*flag);
    }
    // A plain BIT STRING is what an explicitly tagged or untagged value decodes to. Content under
    // an implicit tag does not arrive in this form and goes through reasonsFromContent instead.
    if (const auto* bits = dynamic_cast<const CTvDERBitString*>(object)) {
        return std::make_shared<CTvX509ReasonFlag>(*bits);
    }
    throw factoryError(object, "ReasonFlag");
}

namespace {

// The reasons under the implicit [1] of the standard's module: the DER reader hands the BIT STRING
// content over as an OCTET STRING (unused-bit count, then the bits).
std::shared_ptr<CTvX509ReasonFlag> reasonsFromContent(const CTvDEROctetString& raw)
{
    const CTvByteArray& b = raw.bytes();
    // The first content byte counts the unused bits of the last byte, so it must lie between 0 and
    // 7, and with no bits following it must be 0. Content 07 80 passes: 7 bits are unused and the
    // one byte 80 has just its first bit set. Content 08 80, a lone 03 and empty content are
    // refused.
    if (b.length() == 0 || b.byteAt(0) > 7 || (b.length() == 1 && b.byteAt(0) != 0)) {
        throw factoryError(&raw, "ReasonFlag");
    }
    // The count byte is split off, so the bits begin at data() + 1 and are one byte shorter than
    // the content. For a lone 00 the length is 0, an empty BIT STRING.
    return std::make_shared<CTvX509ReasonFlag>(CTvDERBitString(b.byteAt(0), b.data() + 1, b.length() - 1));
}

} // namespace

// --- distribution point names

CTvX509DistributionPointName::CTvX509DistributionPointName(const CTvGeneralNames& fullName)
    : fullName_(cloneAs(fullName))
{
}

// The two constructors each fill one alternative and leave the other null. encode and
// getInstanceSPtr rely on this, as the name is a CHOICE between a full name and a name relative to
// the CRL issuer.
CTvX509DistributionPointName::CTvX509DistributionPointName(const CTvRelativeDistinguishedName& relativeName)
    : relative_(cloneAs(relativeName))
{
}

CASN1Object* CTvX509DistributionPointName::clone() const
{
    return new CTvX509DistributionPointName(*this);
}

bool CTvX509DistributionPointName::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509DistributionPointName*>(other);
    return o != nullptr && optionalEqual(fullName_, o->fullName_) && optionalEqual(relative_, o->relative_);
}

void CTvX509DistributionPointName::encode(ITvOutputStream& out) const
{
    // The tag number is what tells the reader which alternative follows: 0 for the full name, 1
    // for the relative one. An object with neither has no valid encoding and is refused.
    if (fullName_) {
        writeImplicit(out, 0, *fullName_);
    } else if (relative_) {
        writeImplicit(out, 1, *relative_);
    } else {
        throw new CASN1Exception("Недопустимая структура DistributionPointName.");
    }
}

std::shared_ptr<CTvX509DistributionPointName>
CTvX509DistributionPointName::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* name = dynamic_cast<const CTvX509DistributionPointName*>(object)) {
        return cloneAs(*name);
    }
    // Both alternatives are context-tagged, so an untagged object cannot be a distribution point
    // name, whatever it holds.
    const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(object);
    if (tagged == nullptr) {
        throw factoryError(object, "X509DistributionPointName");
    }
    switch (tagged->tagNumber()) {
    case 0: {
        CTvGeneralNames names;
        // The tagged object is passed whole, not its content, because the tag is implicit and
        // stands in place of the SEQUENCE tag of the names; the decoder needs it to restore the
        // list.
        decodeGeneralNamesValue(*tagged, names);
        return std::make_shared<CTvX509DistributionPointName>(names);
    }
    case 1:
        return std::make_shared<CTvX509DistributionPointName>(
            CTvRelativeDistinguishedName::getInstance(*tagged));
    default:
        throw asn1Error("DistributionPointName: недопустимый тэг (%u)", tagged->tagNumber());
    }
}

// --- distribution points

CASN1Object* CTvX509DistributionPoint::clone() const
{
    return new CTvX509DistributionPoint(*this);
}

bool CTvX509DistributionPoint::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509DistributionPoint*>(other);
    return o != nullptr && optionalEqual(name_, o->name_) && optionalEqual(reasons_, o->reasons_) &&
           optionalEqual(crlIssuer_, o->crlIssuer_);
}

void CTvX509DistributionPoint::encode(ITvOutputStream& out) const
{
    // Each field is optional by itself, but a point with none of them would say nothing about
    // where a CRL is found, so it is refused before any output.
    if (!name_ && !reasons_ && !crlIssuer_) {
        throw new CASN1Exception("Недопустимая структура DistributionPointName.");
    }
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        if (name_) {
            // The name is a CHOICE, and a CHOICE cannot be tagged implicitly without losing the
            // tag that identifies its alternative. Hence the explicit [0] around the name's own
            // [0] or [1].
            writeExplicit(body, 0, *name_);
        }
        if (reasons_) {
            // Reasons are written in the tagging form they were read in, so that decoding and
            // encoding a point does not alter it. getInstanceSPtr sets the flag.
            if (reasonsImplicit_) {
                writeImplicit(body, 1, *reasons_);
            } else {
                writeExplicit(body, 1, *reasons_);
            }
        }
        if (crlIssuer_) {
            writeImplicit(body, 2, *crlIssuer_);
        }
    });
}

std::shared_ptr<CTvX509DistributionPoint> CTvX509DistributionPoint::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* point = dynamic_cast<const CTvX509DistributionPoint*>(object)) {
        return cloneAs(*point);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "DistributionPoint");
    }
    std::shared_ptr<CTvX509DistributionPointName> name;
    std::shared_ptr<CTvX509ReasonFlag> reasons;
    TvGeneralNamesPtr issuer;
    bool reasonsImplicit = false;
    // Fields are told apart by tag number, not by position. An untagged element or a tag above 2
    // ends the decoding with an exception.
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(i));
        if (tagged == nullptr) {
            throw new CASN1Exception("DistributionPoint: объект не имеет тэг: " +
                                     tevTypeName(seq->elementAt(i)));
        }
        switch (tagged->tagNumber()) {
        case 0:
            // The outer [0] is explicit, so it is taken off here and the tagged alternative inside
            // is handed on.
            name = CTvX509DistributionPointName::getInstanceSPtr(tagged->getObject());
            break;
        case 1: {
            const auto* raw = dynamic_cast<const CTvDEROctetString*>(tagged->getObject());
            // The implicit form is assumed only when both signs agree: the tag is not explicit and
            // the content arrived as an OCTET STRING. Anything else must already be a BIT STRING
            // or a reason flag object, or getInstanceSPtr throws.
            reasonsImplicit = !tagged->isExplicit() && raw != nullptr;
            reasons = reasonsImplicit ? reasonsFromContent(*raw)
                                      : CTvX509ReasonFlag::getInstanceSPtr(tagged->getObject());
            break;
        }
        case 2:
            issuer = decodeGeneralNames(*tagged);
            break;
        default:
            throw asn1Error("DistributionPoint: объект с недопустимым тэгом %u", tagged->tagNumber());
        }
    }
    auto point =
        std::make_shared<CTvX509DistributionPoint>(std::move(name), std::move(reasons), std::move(issuer));
    // The constructor has no parameter for the tagging form, so it is set afterwards; without this
    // line reasons read in implicit form could go out in another.
    point->reasonsImplicit_ = reasonsImplicit;
    return point;
}

// --- the extension

CASN1Object* CCRLDistributionPointsExtension::clone() const
{
    return new CCRLDistributionPointsExtension(*this);
}

const CTvDERObjectIdentifier& CCRLDistributionPointsExtension::getExtnId() const
{
    // One class serves two extensions with the same value syntax, and freshest_ alone decides
    // under which identifier the value is written.
    return freshest_ ? id_ce_freshestCRL : id_ce_cRLDistributionPoints;
}

std::shared_ptr<CTvDEROctetString> CCRLDistributionPointsExtension::getExtnValue() const
{
    CTvByteArrayOutputStream bytes;
    {
        CTvDEROutputStream der(&bytes);
        writeConstructed(der, 0x30, [this](ITvOutputStream& body) { encodeAll(body, points_); });
    }
    return std::make_shared<CTvDEROctetString>(bytes.bytes());
}

std::shared_ptr<CCRLDistributionPointsExtension>
CCRLDistributionPointsExtension::getInstanceSPtr(const CASN1Object* value, const CTvDERObjectIdentifier& id,
                                                 bool critical)
{
    // This test comes first, so a critical extension is refused whatever the value is, even an
    // object of this class that would only be copied.
    if (critical) {
        throw new CASN1Exception("CRLDistributionPoints: расширение не должно быть критичным.");
    }
    if (const auto* ext = dynamic_cast<const CCRLDistributionPointsExtension*>(value)) {
        return cloneAs(*ext);
    }
    bool freshest = false;
    // The identifier is needed because the value looks the same for both extensions. Any
    // identifier other than these two is an error, not a default.
    if (id.equals(&id_ce_freshestCRL)) {
        freshest = true;
    } else if (!id.equals(&id_ce_cRLDistributionPoints)) {
        char text[2048];
        // snprintf cuts the text to the buffer and ends it with a zero, so a very long identifier
        // shortens the message but cannot overrun it.
        std::snprintf(text, sizeof text,
                      "CRLDistributionPointsExtension: неподдерживаемый oid расширения: %s",
                      id.toText().c_str());
        throw new CASN1Exception(text);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "CRLDistributionPointsExtension");
    }
    // The standard defines the value as a SEQUENCE of one or more points, so an empty one is
    // refused before the vector is built.
    if (seq->count() == 0) {
        throw new CASN1Exception(
            "CRLDistributionPointsExtension: в расщирении должна быть указана хотя бы одна "
            "точка доступа к CRL.");
    }
    std::vector<std::shared_ptr<CTvX509DistributionPoint>> points;
    points.reserve(seq->count());
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        points.push_back(CTvX509DistributionPoint::getInstanceSPtr(seq->elementAt(i)));
    }
    // No critical flag is passed on: a critical extension has been refused above.
    return std::make_shared<CCRLDistributionPointsExtension>(std::move(points), freshest);
}

} // namespace tev::asn1
